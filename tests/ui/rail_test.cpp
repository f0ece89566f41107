// The slider: a press anywhere jumps to the pointer clamped into the track;
// drags follow the pointer one to one; drawing of label, track and handle.
#include "ui/palette.h"
#include "ui/rail.h"
#include "ui/support/ui_fixture.h"

namespace kest_ui::test {
namespace {

// The rail's parameter index; the control itself is found by tag 203.
constexpr int kClipThreshold = 3;
using RailTest = UiFixture;

TEST_F(RailTest, PressJumpsToThePointerClampedIntoTheTrack) {
  auto* rail = dynamic_cast<Rail*>(Tag(203));
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->Track(), (IRECT{160.f, 627.f, 455.f, 665.f}));
  struct Case {
    float x;
    double value;
    const char* shown;
  };
  // The track is 295 pixels wide and spans -18 to 0 dB, so 307.5 is its middle, -9 dB. Presses
  // over the label or the value text clamp to the nearer end. The last case shows that values land
  // on steps: the pointer is at 0.1234 of the track, but the result is 0.123, as -18 + 18 * 0.123
  // = -15.786.
  for (const Case& k : {Case{307.5f, -9.0, "-9.0 dB"}, Case{150.f, -18.0, "-18.0 dB"},
                        Case{60.f, -18.0, "-18.0 dB"}, Case{470.f, 0.0, "0.0 dB"},
                        Case{520.f, 0.0, "0.0 dB"}, Case{160.f + 0.1234f * 295.f, -15.786, ""}}) {
    SCOPED_TRACE(k.x);
    // None of the cases ends at -1.5, so each click is a real change and gives exactly one 'v'
    // event.
    mDelegate.SetFromHost(kClipThreshold, -1.5);
    mDelegate.mEvents.clear();
    Click(k.x, 646.f);
    EXPECT_NEAR(Value(kClipThreshold), k.value, 1e-9);
    if (*k.shown) {
      const auto texts = TextCommands(k.shown);
      ASSERT_FALSE(texts.empty());
      // "0.0 dB" is shown by dials too. The rail is drawn after them, so its text is the last
      // match.
      EXPECT_EQ(texts.back().color, amber);
      EXPECT_EQ(texts.back().box, (IRECT{455.f, 627.f, 531.f, 665.f}));
    }
    ASSERT_EQ(mDelegate.mEvents.size(), 3u);
    EXPECT_EQ(mDelegate.mEvents[0].kind, 'b');
    EXPECT_EQ(mDelegate.mEvents[1].kind, 'v');
    EXPECT_EQ(mDelegate.mEvents[2].kind, 'e');
  }
}

// The press puts the value at 0.5, and 29.5 of the track's 295 pixels add 0.1. With Ctrl the next
// 29.5 pixels count a tenth and add 0.01, on top of the 0.6 already reached. The pointer is hidden
// from press to release.
TEST_F(RailTest, DragFollowsThePointerFromWhereThePressPutIt) {
  Press(307.5f, 646.f);
  EXPECT_TRUE(mUi->IsPointerHidden());
  MoveTo(307.5f + 29.5f, 646.f);
  EXPECT_NEAR(Tag(203)->GetValue(), 0.6, 1e-6);
  IMouseMod fine = Left();
  fine.C = true;
  MoveTo(307.5f + 59.f, 646.f, fine);
  EXPECT_NEAR(Tag(203)->GetValue(), 0.61, 1e-6);
  Release(307.5f + 59.f, 646.f);
  EXPECT_FALSE(mUi->IsPointerHidden());
}

TEST_F(RailTest, DrawsLabelTrackAndHandle) {
  const DisplayList& list = RecordAll();
  // Set inside the loop, because its checks would pass unnoticed if no command matched.
  bool track = false, handle = false;
  // The default as a fraction of the range, 16.5 / 18 or about 0.917, which puts the handle near x
  // = 430.4.
  const float v = static_cast<float>((-1.5 + 18.0) / 18.0);
  for (const DrawCommand& c : list.Commands()) {
    if (c.op == DrawOp::Line && c.color == rule && c.width == 3.f) {
      track = true;
      EXPECT_EQ(c.points[0], (Point{160.f, 646.f}));
      EXPECT_EQ(c.points[1], (Point{455.f, 646.f}));
    }
    if (c.op == DrawOp::FillCircle && c.color == amber) {
      handle = true;
      EXPECT_NEAR(c.points[0].x, 160.f + v * 295.f, 1e-3);
      EXPECT_EQ(c.points[0].y, 646.f);
      EXPECT_EQ(c.radius, 6.f);
    }
  }
  EXPECT_TRUE(track);
  EXPECT_TRUE(handle);
  const auto label = TextCommands("Clip threshold");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].box, (IRECT{35.f, 627.f, 160.f, 665.f}));
  EXPECT_EQ(label[0].size, 18.f);
  EXPECT_EQ(label[0].color, ink);
  EXPECT_EQ(TextCommands("-1.5 dB").size(), 1u);
}

TEST_F(RailTest, WheelAndDoubleClick) {
  Wheel(300.f, 646.f, 1.f);
  // One notch is a hundredth of the 18 dB range, 0.18 dB, so -1.5 becomes -1.32.
  EXPECT_NEAR(Value(kClipThreshold), -1.32, 1e-9);
  // A single press at this x would jump to about -9.5 dB, so the return to the default has to win
  // over the jump.
  DoubleClick(300.f, 646.f);
  EXPECT_EQ(Value(kClipThreshold), -1.5);
}

} // namespace
} // namespace kest_ui::test
