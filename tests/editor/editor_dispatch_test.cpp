#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/support/test_editor.h"

namespace editor_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EditorDispatch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(mWindow.Open(), nullptr);
    mDelegate.TakeCalls(); // the open pushes values without informing the host
  }
  IGraphics& G() { return *mWindow.UI(); }
  IControl& Control(int tag) { return *G().GetControlWithTag(tag); }

  TestDelegate mDelegate;
  HeadlessWindow mWindow{mDelegate};
};

TEST_F(EditorDispatch, OpenPushesEveryParameterToItsControls) {
  EXPECT_DOUBLE_EQ(Control(kTagKnob).GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(Control(kTagSlider).GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(Control(kTagTopKnob).GetValue(), 0.25);
}

TEST_F(EditorDispatch, PressGoesToTheTopmostShownEnabledControl) {
  // (175, 175) lies in both knobs; the later one is on top.
  mWindow.Click(175, 175);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 3", "end 3"));
  Control(kTagTopKnob).SetDisabled(true);
  mWindow.Advance(1.0);
  mWindow.Click(175, 175);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "end 0"));
  Control(kTagTopKnob).SetDisabled(false);
  Control(kTagTopKnob).Hide(true);
  mWindow.Advance(1.0);
  mWindow.Click(175, 175);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "end 0"));
  // The background ignores the mouse: a press beside every control reaches none.
  mWindow.Advance(1.0);
  mWindow.Click(800, 500);
  EXPECT_THAT(mDelegate.TakeCalls(), IsEmpty());
}

TEST_F(EditorDispatch, DragIsCapturedAndFramedByOneGesture) {
  mWindow.MouseDown(120, 120);
  mWindow.MouseMove(120, 90); // up 30 units out of the knob: 30 / 100 / 4
  mWindow.MouseMove(120, 60); // over nothing, still the knob's
  mWindow.MouseMove(900, 60); // horizontal movement is ignored
  mWindow.MouseUp(900, 60);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "value 0 0.5750", "value 0 0.6500",
                                                 "value 0 0.6500", "end 0"));
  EXPECT_DOUBLE_EQ(mDelegate.Param(kGain).Value(), 0.65 * 60 - 30);
}

TEST_F(EditorDispatch, KnobDragIsGearedClampedAndAccumulatesTheValue) {
  IMouseMod shift = HeadlessWindow::Left();
  shift.S = true;
  mWindow.MouseDown(120, 120);
  mWindow.MouseMove(120, 20, shift); // fine: 100 / 100 / 40
  EXPECT_NEAR(Control(kTagKnob).GetValue(), 0.525, 1e-12);
  mWindow.MouseMove(120, -500); // far beyond the top: 1
  EXPECT_DOUBLE_EQ(Control(kTagKnob).GetValue(), 1.0);
  mWindow.MouseMove(120, -480); // back down: changes again at once
  EXPECT_DOUBLE_EQ(Control(kTagKnob).GetValue(), 0.95);
  mWindow.MouseUp(120, -480);
}

TEST_F(EditorDispatch, DisabledControlFinishesItsDragButTakesNothingNew) {
  mWindow.MouseDown(120, 120);
  Control(kTagKnob).SetDisabled(true);
  mWindow.MouseMove(120, 80);
  mWindow.MouseUp(120, 80);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "value 0 0.6000", "end 0"));
  mWindow.Advance(1.0);
  mWindow.Click(120, 120);
  mWindow.Wheel(120, 120, 1.f);
  mWindow.MouseDown(120, 120); // the second press of a double-click
  mWindow.MouseUp(120, 120);
  EXPECT_THAT(mDelegate.TakeCalls(), IsEmpty());
  EXPECT_DOUBLE_EQ(Control(kTagKnob).GetValue(), 0.6);
}

TEST_F(EditorDispatch, EveryEditIsBeginValueEnd) {
  mWindow.Wheel(120, 120, 1.f);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "value 0 0.5100", "end 0"));
  IMouseMod ctrl;
  ctrl.C = true;
  mWindow.Wheel(120, 120, -2.f, ctrl);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "value 0 0.5080", "end 0"));
  // The first press acts as a press; the second arrives as a double-click,
  // which sets the default.
  mWindow.Click(120, 120);
  mWindow.Advance(0.2);
  mWindow.Click(121, 121);
  EXPECT_THAT(mDelegate.TakeCalls(),
              ElementsAre("begin 0", "end 0", "begin 0", "value 0 0.5000", "end 0"));
  // The wheel clamps through the host path.
  mDelegate.Param(kOther).SetNormalized(1.0);
  mDelegate.SendParameterValueFromDelegate(kOther, 1.0, true);
  mWindow.Wheel(200, 200, 3.f);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 3", "value 3 1.0000", "end 3"));
}

TEST_F(EditorDispatch, RightPressOnAParameterControlDoesNothing) {
  for (const auto& [x, y] : {std::pair{120.f, 120.f}, {200.f, 320.f}, {540.f, 115.f}}) {
    mWindow.Advance(1.0);
    mWindow.MouseDown(x, y, HeadlessWindow::Right());
    mWindow.MouseMove(x, y - 50);
    mWindow.MouseUp(x, y - 50, HeadlessWindow::Right());
  }
  EXPECT_THAT(mDelegate.TakeCalls(), IsEmpty());
  EXPECT_DOUBLE_EQ(Control(kTagKnob).GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(Control(kTagSwitch).GetValue(), 0.0);
  // A control without a parameter gets the right press to decide on.
  mWindow.MouseDown(650, 320, HeadlessWindow::Right());
  EXPECT_THAT(static_cast<PlainControl&>(Control(kTagPlain)).mPresses, ElementsAre("R"));
}

TEST_F(EditorDispatch, SliderJumpsToThePointerAndHidesItWhileDragging) {
  // Track 100..400: 200 is a third, rounded to 0.001.
  mWindow.MouseDown(200, 320);
  EXPECT_TRUE(G().IsPointerHidden());
  EXPECT_DOUBLE_EQ(Control(kTagSlider).GetValue(), 0.333);
  mWindow.MouseMove(230, 320); // one to one along the track
  EXPECT_NEAR(Control(kTagSlider).GetValue(), 0.433, 1e-12);
  mWindow.MouseUp(230, 320);
  EXPECT_FALSE(G().IsPointerHidden());
  EXPECT_THAT(mDelegate.TakeCalls(),
              ElementsAre("begin 1", "value 1 0.3330", "value 1 0.4330", "end 1"));
  mWindow.Advance(1.0);
  mWindow.Click(20, 320); // outside the track's left end: not the slider's rectangle
  mWindow.Advance(1.0);
  mWindow.Click(90, 320);
  EXPECT_THAT(mDelegate.TakeCalls(), IsEmpty());
  mWindow.Click(100, 320); // its left edge
  EXPECT_DOUBLE_EQ(Control(kTagSlider).GetValue(), 0.0);
}

TEST_F(EditorDispatch, SwitchStepsOnPressAndADoubleClickIsOneMorePress) {
  mWindow.Click(540, 115);
  EXPECT_DOUBLE_EQ(Control(kTagSwitch).GetValue(), 1.0);
  mWindow.Click(540, 115); // double-click
  EXPECT_DOUBLE_EQ(Control(kTagSwitch).GetValue(), 0.0);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 2", "value 2 1.0000", "end 2", "begin 2",
                                                 "value 2 0.0000", "end 2"));
}

TEST_F(EditorDispatch, TooltipShowsAfterTheRestAndGoesWithTheMove) {
  mWindow.MouseMove(130, 130);
  mWindow.Advance(0.3);
  EXPECT_FALSE(G().IsTooltipShown());
  mWindow.Advance(0.3);
  ASSERT_TRUE(G().IsTooltipShown());
  const IRECT r = G().GetTooltipRECT();
  EXPECT_GE(r.t, 130.f);
  EXPECT_LT(r.l - 130.f, 10.f);
  std::vector<IRECT> updated;
  ASSERT_TRUE(mWindow.Frame(&updated));
  bool drawn = false;
  for (const DrawCommand& c : mWindow.List().Commands())
    drawn |= c.op == DrawOp::Text && c.text == "Gain";
  EXPECT_TRUE(drawn);
  mWindow.MouseMove(132, 130);
  EXPECT_FALSE(G().IsTooltipShown());
  // The control that has none shows none.
  mWindow.MouseMove(540, 115);
  mWindow.Advance(2.0);
  EXPECT_FALSE(G().IsTooltipShown());
}

} // namespace
} // namespace editor_test
