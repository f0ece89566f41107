// Switches, buttons, scale selectors and surfaces: the common box, the lit
// rules and what a press does or leaves alone.
#include "ui/button.h"
#include "ui/palette.h"
#include "ui/scale_selector.h"
#include "ui/support/ui_fixture.h"
#include "ui/switch.h"

namespace kest_ui::test {
namespace {

// Indices into the parameters as FakeDelegate sets them up.
constexpr int kClipperEnabled = 7, kConstantGain = 9;

// The outline stroked around a rectangle in a full redraw.
std::vector<DrawCommand> OutlinesOf(const DisplayList& list, const IRECT& r) {
  // The box must match exactly, so an outline that is off by a fraction of a unit is not found.
  // The commands are copied, because the next RecordAll refills the list.
  std::vector<DrawCommand> out;
  for (const DrawCommand& c : list.Commands())
    if (c.op == DrawOp::StrokeRoundRect && c.box == r)
      out.push_back(c);
  return out;
}

using ControlsTest = UiFixture;

TEST_F(ControlsTest, ConstantGainPressLightsIt) {
  // The click below lands in the middle of this box: (596 + 756) / 2 = 676 and (632 + 662) / 2 =
  // 647.
  const IRECT box{596.f, 632.f, 756.f, 662.f};
  ASSERT_EQ(OutlinesOf(RecordAll(), box).size(), 1u);
  EXPECT_EQ(OutlinesOf(RecordAll(), box)[0].color, rule);
  EXPECT_EQ(TextCommands("Constant gain")[0].color, ink);

  Click(676.f, 647.f);
  EXPECT_EQ(Value(kConstantGain), 1.0);
  // Gesture begin, value and gesture end, so the value is the event at index 1.
  ASSERT_EQ(mDelegate.mEvents.size(), 3u);
  EXPECT_EQ(mDelegate.mEvents[1].value, 1.0);
  const auto outline = OutlinesOf(RecordAll(), box);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].color, amber);
  EXPECT_EQ(outline[0].radius, 3.f);
  EXPECT_EQ(outline[0].width, 1.f);
  const auto label = TextCommands("Constant gain");
  EXPECT_EQ(label[0].color, amber);
  EXPECT_EQ(label[0].size, 18.f);
  EXPECT_EQ(label[0].box, box);
}

// The clipper starts enabled, so the two presses take it from 1 to 0 and back to 1. The end value
// alone would also fit no press at all, which is why the value events are counted.
TEST_F(ControlsTest, DoubleClickOnAnActiveSwitchCountsAsTwoPresses) {
  DoubleClick(491.f, 413.f);
  EXPECT_EQ(Value(kClipperEnabled), 1.0);
  int values = 0;
  for (const auto& e : mDelegate.mEvents)
    values += e.kind == 'v';
  EXPECT_EQ(values, 2);
  EXPECT_EQ(TextCommands("Active")[0].color, amber);
}

TEST_F(ControlsTest, SwitchPressGivesOnOnlyFromExactlyOff) {
  mDelegate.SetFromHost(kClipperEnabled, 0.0);
  EXPECT_EQ(TextCommands("Active")[0].color, ink);
  Click(491.f, 413.f);
  EXPECT_EQ(Value(kClipperEnabled), 1.0);
  Click(491.f, 413.f);
  EXPECT_EQ(Value(kClipperEnabled), 0.0);
}

TEST_F(ControlsTest, ChangeSelectorAtItsLastOption) {
  mChange = 5;
  // The field was changed without the editor's knowledge, so the controls have to be told to draw
  // again.
  mUi->SetAllControlsDirty();
  const DisplayList& list = RecordAll();
  std::vector<DrawCommand> arrows;
  // The limit on the left edge leaves out the arrows of the spectrum selector, which sits further
  // left.
  for (const DrawCommand& c : list.Commands())
    if (c.op == DrawOp::Text && (c.text == "<" || c.text == ">") && c.box.l >= 465.f)
      arrows.push_back(c);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0].text, "<");
  EXPECT_EQ(arrows[0].color, amber);
  EXPECT_EQ(arrows[0].box, (IRECT{465.f, 80.f, 493.f, 106.f}));
  EXPECT_EQ(arrows[0].size, 20.f);
  EXPECT_EQ(arrows[1].color, rule);
  EXPECT_EQ(arrows[1].box, (IRECT{635.f, 80.f, 663.f, 106.f}));
  EXPECT_EQ(TextCommands("Change +/-48 dB")[0].size, 17.f);

  // Leaves nothing pending, so that the dirty checks below tell only of the clicks.
  DrawFrame();
  Click(662.f, 93.f);
  // The right arrow cannot go past the last option: no step, no change callback and nothing to
  // redraw.
  EXPECT_EQ(mChange, 5);
  EXPECT_EQ(mScaleChanges, 0);
  EXPECT_FALSE(mUi->IsDirty());
  Click(564.f, 93.f); // the text in the middle
  EXPECT_EQ(mChange, 5);
  EXPECT_FALSE(mUi->IsDirty());
  Click(493.f, 93.f); // the last unit of the left arrow's zone
  EXPECT_EQ(mChange, 4);
  EXPECT_EQ(mScaleChanges, 1);
  EXPECT_TRUE(mUi->IsDirty());
  EXPECT_EQ(TextCommands("Change +/-24 dB").size(), 1u);
}

TEST_F(ControlsTest, DoubleClickOnAnArrowMovesOneStep) {
  DoubleClick(440.f, 93.f);
  // One step from 3; had the second press counted as well, this would be 5 or the callback count
  // 2.
  EXPECT_EQ(mSpectrum, 4);
  EXPECT_EQ(mScaleChanges, 1);
}

TEST_F(ControlsTest, RightButtonOnButtonsAndSelectorsDoesNothing) {
  Click(815.f, 93.f, Right());  // "Levels"
  Click(260.f, 93.f, Right());  // "<" of the spectrum scale
  Click(1048.f, 37.f, Right()); // "Reset"
  EXPECT_TRUE(mActions.empty());
  EXPECT_EQ(mSpectrum, 3);
  EXPECT_EQ(mScaleChanges, 0);
}

TEST_F(ControlsTest, ButtonPressRunsTheActionAndRedrawsEveryControl) {
  // The fixture starts in view 2 with pair 0, so both of these are lit.
  EXPECT_EQ(TextCommands("Spectrum")[0].color, amber);
  EXPECT_EQ(TextCommands("Clipper")[0].color, amber);
  DrawFrame();
  Click(815.f, 93.f);
  // The action sets the view to 0, which also puts out "Clipper", since a pair is lit only in view
  // 2.
  ASSERT_EQ(mActions, std::vector<std::string>{"view 0"});
  EXPECT_TRUE(mUi->IsDirty());
  DrawFrame();
  // The frame redrew every control, so the other buttons show their new look.
  int texts = 0;
  // Reads what the frame itself drew. RecordAll would record every control anyway and so could not
  // show that the press had them all redrawn.
  for (const DrawCommand& c : mUi->LastFrameList().Commands()) {
    if (c.op != DrawOp::Text)
      continue;
    ++texts;
    if (c.text == "Levels") {
      EXPECT_EQ(c.color, amber);
    }
    if (c.text == "Spectrum" || c.text == "Clipper" || c.text == "At peak") {
      EXPECT_EQ(c.color, ink);
    }
  }
  // A frame that redrew just the pressed button would hold far fewer texts.
  EXPECT_GE(texts, 30);

  // A double-click is one action only.
  mActions.clear();
  DoubleClick(1048.f, 37.f);
  EXPECT_EQ(mActions, std::vector<std::string>{"reset"});
}

TEST_F(ControlsTest, PressesOnTheViewsReachNoControl) {
  // The Reduction view hides the change selector beside the depth selector.
  mView = 1;
  // The layout takes the view when the editor opens, so setting the field is not enough.
  Reopen();
  ASSERT_TRUE(Tag(104)->IsHidden());
  // The first point lies on the display panel and the last two on the readout. The other two lie
  // where the change selector's arrows are in view 2, at x 635 to 663 and 465 to 493, so a hidden
  // control that still took input would alter mChange.
  for (const Point& p : {Point{300.f, 200.f}, Point{640.f, 93.f}, Point{480.f, 93.f},
                         Point{800.f, 30.f}, Point{990.f, 55.f}}) {
    DoubleClick(p.x, p.y);
    Wheel(p.x, p.y, 1.f);
  }
  EXPECT_TRUE(mActions.empty());
  EXPECT_EQ(mScaleChanges, 0);
  EXPECT_EQ(mChange, 2);
  EXPECT_TRUE(mDelegate.mEvents.empty());
}

TEST_F(ControlsTest, SelectorsCarryTheirTooltip) {
  // Tags 101 to 104 are the scale selectors; 104, the change selector, is visible in the view the
  // fixture starts with.
  for (int tag = 101; tag <= 104; ++tag)
    EXPECT_STREQ(Tag(tag)->GetTooltip(), "Use the arrows to narrow or widen the vertical scale.");
}

} // namespace
} // namespace kest_ui::test
