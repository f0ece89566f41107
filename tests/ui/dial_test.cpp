// The dials: drawing from the bound value and the parameter's text, drags,
// the wheel, double-click and the text entry box.
#include <cmath>
#include <string>

#include "framework/editor/itext_entry.h"
#include "ui/dial.h"
#include "ui/palette.h"
#include "ui/support/ui_fixture.h"

namespace kest_ui::test {
namespace {

// Parameter indices, as SetFromHost and Value take them. The control tags are separate, but here
// each dial's tag is 200 plus its index, so kThreshold, 4, belongs to Tag(204). Index 3 is absent
// because the rail, not a dial, is bound to it.
constexpr int kInGain = 0, kKnee = 1, kOutGain = 2, kThreshold = 4, kRelease = 6;

// The arcs and the knob image drawn around a centre, and the knob's turn.
struct DialPicture {
  std::vector<DrawCommand> arcs;
  // A count rather than a flag, so a knob drawn twice around the same centre would show up as 2.
  int images = 0;
  double knobDegrees = 0.0;
  // In the knob's own coordinates, around the origin: the image's transform, not this box, carries
  // the position.
  IRECT knobBox;
};

// Picks one dial out of the whole recorded frame by its centre. The comparison is exact, so a
// caller must pass the same float the layout computes; a centre that is slightly off gives an
// empty picture, not a near match. Arcs keep their drawing order, which lets the tests take
// arcs[0] as the track and arcs[1] as the value.
DialPicture PictureAround(const DisplayList& list, float cx, float cy) {
  DialPicture p;
  for (const DrawCommand& c : list.Commands()) {
    if (c.op == DrawOp::StrokeArc && c.points[0].x == cx && c.points[0].y == cy)
      p.arcs.push_back(c);
    if (c.op == DrawOp::Image && static_cast<float>(c.transform.e) == cx &&
        static_cast<float>(c.transform.f) == cy) {
      ++p.images;
      // For a pure rotation a is the cosine and b the sine, so atan2 recovers the angle. Its range
      // of -180 to 180 degrees holds the dial's -135 to 135 without wrapping.
      p.knobDegrees = std::atan2(c.transform.b, c.transform.a) * 180.0 / 3.14159265358979323846;
      p.knobBox = c.box;
    }
  }
  return p;
}

using DialTest = UiFixture;

TEST_F(DialTest, ThresholdAtItsDefaultDrawsTrackArcKnobAndTexts) {
  const DialPicture p = PictureAround(RecordAll(), 679.f, 534.f);
  // Asserted, not expected, because the lines below index both arcs.
  ASSERT_EQ(p.arcs.size(), 2u);
  EXPECT_EQ(p.arcs[0].color, rule);
  EXPECT_EQ(p.arcs[0].angle0, -135.f);
  EXPECT_EQ(p.arcs[0].angle1, 135.f);
  EXPECT_EQ(p.arcs[0].radius, 63.f);
  EXPECT_EQ(p.arcs[0].width, 5.f);
  EXPECT_EQ(p.arcs[1].color, sage);
  EXPECT_EQ(p.arcs[1].angle0, -135.f);
  // The full sweep is 270 degrees. The value arc covers 84.375 + 135 = 219.375 of them, a fraction
  // of 0.8125, and the knob image must be turned to the same end angle.
  EXPECT_EQ(p.arcs[1].angle1, 84.375f);
  EXPECT_EQ(p.arcs[1].width, 5.f);
  ASSERT_EQ(p.images, 1);
  EXPECT_NEAR(p.knobDegrees, 84.375, 1e-4);
  EXPECT_EQ(p.knobBox, (IRECT{-59.f, -59.f, 59.f, 59.f}));

  const auto value = TextCommands("-4.5 dB");
  ASSERT_EQ(value.size(), 1u);
  EXPECT_EQ(value[0].color, sage);
  EXPECT_EQ(value[0].size, 20.f);
  EXPECT_EQ(value[0].font, "KestFont");
  EXPECT_EQ(value[0].box, (IRECT{611.f, 600.f, 747.f, 632.f}));
  const auto label = TextCommands("Threshold");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].color, ink);
  EXPECT_EQ(label[0].size, 19.f);
  EXPECT_EQ(label[0].box, (IRECT{611.f, 441.f, 747.f, 466.f}));
}

TEST_F(DialTest, KneeAtZeroDrawsTheTrackOnly) {
  mDelegate.SetFromHost(kKnee, 0.0);
  // The centre is built with the same float arithmetic as the layout, about 540.667, because
  // PictureAround compares exactly.
  const DialPicture p = PictureAround(RecordAll(), 318.f, 555.f - 43.f / 3.f);
  // At the bottom of the range the value arc would have no length, so it is left out altogether
  // and only the track remains.
  ASSERT_EQ(p.arcs.size(), 1u);
  EXPECT_EQ(p.arcs[0].color, rule);
  EXPECT_NEAR(p.knobDegrees, -135.0, 1e-4);
  EXPECT_EQ(p.knobBox, (IRECT{-39.f, -39.f, 39.f, 39.f}));
  EXPECT_EQ(TextCommands("0.0 dB").size(), 3u); // In Gain, Knee, Out Gain
}

// 252 pixels upwards move a plain drag by half the range, so full travel takes 504 pixels, eight
// times the arc radius of 63. Shift or Ctrl makes the same movement count a tenth. From -12 dB
// over a 30 dB range, the plain case ends at -12 + 30 * 0.5 = 3 dB and the fine ones at -10.5 dB.
TEST_F(DialTest, DragIsGearedByTheRadiusAndAccumulatesTheValue) {
  struct Case {
    bool shift, ctrl;
    // The normalised value, 0 to 1, once the pointer is 252 pixels above the press.
    double after252;
  };
  for (const Case& k :
       {Case{false, false, 0.5}, Case{true, false, 0.05}, Case{false, true, 0.05}}) {
    SCOPED_TRACE(k.shift ? "shift" : (k.ctrl ? "ctrl" : "plain"));
    mDelegate.SetFromHost(kInGain, -12.0);
    // Cleared after the host's change, so that the checks below see only the events of the drag.
    mDelegate.mEvents.clear();
    IMouseMod mod = Left();
    mod.S = k.shift;
    mod.C = k.ctrl;
    Press(131.f, 534.f, mod);
    MoveTo(131.f, 534.f - 126.f, mod);
    MoveTo(140.f, 534.f - 252.f, mod); // sideways movement does nothing
    EXPECT_NEAR(Tag(200)->GetValue(), k.after252, 1e-9);
    EXPECT_NEAR(Value(kInGain), -12.0 + 30.0 * k.after252, 1e-9);
    Release(140.f, 534.f - 252.f, mod);
    ASSERT_GE(mDelegate.mEvents.size(), 3u);
    EXPECT_EQ(mDelegate.mEvents.front().kind, 'b');
    EXPECT_EQ(mDelegate.mEvents.back().kind, 'e');
    // Everything between the begin and the end must be a value change of this one parameter.
    // Writing i + 1 < size() avoids subtracting from an unsigned size.
    for (size_t i = 1; i + 1 < mDelegate.mEvents.size(); ++i) {
      EXPECT_EQ(mDelegate.mEvents[i].kind, 'v');
      EXPECT_EQ(mDelegate.mEvents[i].paramIdx, kInGain);
    }
  }
}

// From 0.5, 400 pixels up would add about 0.79 and pass the top, so the value stops at 1. The
// excess is not remembered: 50.4 pixels back, a tenth of the 504 pixel travel, give 0.9 at once.
// The lower end behaves the same way and climbs back to 0.1.
TEST_F(DialTest, DragBeyondEitherEndClampsAndTurnsBackAtOnce) {
  mDelegate.SetFromHost(kInGain, 3.0); // 0.5
  Press(131.f, 534.f);
  MoveTo(131.f, 534.f - 400.f);
  EXPECT_EQ(Tag(200)->GetValue(), 1.0);
  EXPECT_EQ(Value(kInGain), 18.0);
  MoveTo(131.f, 534.f - 400.f + 50.4f);
  EXPECT_NEAR(Tag(200)->GetValue(), 0.9, 1e-6);
  MoveTo(131.f, 534.f + 700.f);
  EXPECT_EQ(Value(kInGain), -12.0);
  MoveTo(131.f, 534.f + 700.f - 50.4f);
  EXPECT_NEAR(Tag(200)->GetValue(), 0.1, 1e-6);
  Release(131.f, 534.f);
}

TEST_F(DialTest, ValueStripOpensTheTextEntryBox) {
  auto* dial = dynamic_cast<Dial*>(Tag(204));
  ASSERT_NE(dial, nullptr);
  EXPECT_EQ(dial->TextEntryBounds(), (IRECT{631.f, 597.f, 727.f, 625.f}));
  EXPECT_EQ(dial->GetTextEntryLength(), 7);
  EXPECT_TRUE(dial->GetTextEntryAllowed());
  EXPECT_EQ(dial->GetText().mFontKey, "KestFont");
  EXPECT_EQ(dial->GetText().mSize, 16.f);
  EXPECT_EQ(dial->GetText().mColor, ink);

  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  // Text that isn't a number is taken as 0 instead of being refused, so "loud" ends at 0.0 dB.
  for (const Case& k : {Case{"-10", -10.0, "-10.0 dB"}, Case{"loud", 0.0, "0.0 dB"}}) {
    SCOPED_TRACE(k.typed);
    mDelegate.SetFromHost(kThreshold, -4.5);
    mDelegate.mEvents.clear();
    Click(679.f, 610.f);
    ASSERT_TRUE(mUi->IsTextEntryOpen());
    const ITextEntry& entry = mUi->GetTextEntry();
    // The entry opens with the bare number, without its unit, and with all four characters
    // selected, so typing replaces the old value.
    EXPECT_EQ(entry.GetString(), "-4.5");
    EXPECT_EQ(entry.SelectionStart(), 0);
    EXPECT_EQ(entry.SelectionEnd(), 4);
    EXPECT_EQ(entry.GetRECT(), dial->TextEntryBounds());
    EXPECT_EQ(Value(kThreshold), -4.5); // no drag started
    mWindow.Text(k.typed);              // replaces the selected "-4.5"
    mWindow.Key(EVirtualKey::Enter);
    EXPECT_FALSE(mUi->IsTextEntryOpen());
    EXPECT_EQ(Value(kThreshold), k.value);
    // At 0.0 dB the threshold shares its text with In Gain and Out Gain, which rest at zero, hence
    // three matches. "-10.0 dB" appears on this dial alone.
    EXPECT_EQ(TextCommands(k.shown).size(), k.value == 0.0 ? 3u : 1u);
    ASSERT_FALSE(mDelegate.mEvents.empty());
    EXPECT_EQ(mDelegate.mEvents.front().kind, 'b');
    EXPECT_EQ(mDelegate.mEvents.back().kind, 'e');
  }
}

// Enter typed while the press that opened the entry is still held: the value
// lands inside that press's gesture, which ends once, at the release.
TEST_F(DialTest, EnterWhileThePressIsHeldGivesOneGesture) {
  mDelegate.mEvents.clear();
  Press(679.f, 610.f);
  ASSERT_TRUE(mUi->IsTextEntryOpen());
  mWindow.Text("-10");
  mWindow.Key(EVirtualKey::Enter);
  Release(679.f, 610.f);
  EXPECT_EQ(Value(kThreshold), -10.0);
  // Joining the kinds into one string checks the number and the order of the events in a single
  // comparison.
  std::string kinds;
  for (const auto& e : mDelegate.mEvents)
    kinds += e.kind;
  EXPECT_EQ(kinds, "bve");
}

// The minus sign and the point count towards the seven characters, so "-12.3456789" is cut to
// "-12.345". Escape then closes the box without touching the parameter.
TEST_F(DialTest, TextEntryTakesSevenCharacters) {
  Click(679.f, 610.f);
  ASSERT_TRUE(mUi->IsTextEntryOpen());
  mWindow.Text("-12.3456789");
  EXPECT_EQ(mUi->GetTextEntry().GetString(), "-12.345");
  mWindow.Key(EVirtualKey::Escape);
  EXPECT_FALSE(mUi->IsTextEntryOpen());
  EXPECT_EQ(Value(kThreshold), -4.5);
}

TEST_F(DialTest, DoubleClickReturnsToTheDefault) {
  mDelegate.SetFromHost(kRelease, 60.0);
  DoubleClick(1009.f, 540.f);
  EXPECT_EQ(Value(kRelease), 15.0);
  EXPECT_EQ(TextCommands("15.0 dB/s").size(), 1u);
}

// One notch is 0.01 of Out Gain's 30 dB range, 0.3 dB; with Shift it is a tenth of that, so a
// notch down leads from 0.3 to 0.27. At the top a further notch leaves the value exactly at its
// maximum.
TEST_F(DialTest, WheelMovesOnePercentPerNotch) {
  Wheel(461.f, 540.f, 1.f);
  EXPECT_NEAR(Value(kOutGain), 0.3, 1e-9);
  EXPECT_EQ(TextCommands("0.3 dB").size(), 1u);
  IMouseMod fine;
  fine.S = true;
  Wheel(461.f, 540.f, -1.f, fine);
  EXPECT_NEAR(Value(kOutGain), 0.27, 1e-9);

  mDelegate.SetFromHost(kOutGain, 12.0);
  Wheel(461.f, 540.f, 1.f);
  EXPECT_EQ(Value(kOutGain), 12.0);
  EXPECT_EQ(Tag(202)->GetValue(), 1.0);
}

// In Gain starts at 0 dB, which is 12 / 30 = 0.4. The first 50.4 pixels bring it to 0.5, and the
// same distance again, after disabling, still counts and gives 0.6, or 6 dB. The drag, wheel and
// double-click that follow start on a disabled dial and must leave that value alone.
TEST_F(DialTest, DisabledDialIgnoresNewInputButFinishesItsDrag) {
  Press(131.f, 534.f);
  MoveTo(131.f, 534.f - 50.4f);
  Tag(200)->SetDisabled(true);
  MoveTo(131.f, 534.f - 100.8f);
  Release(131.f, 534.f - 100.8f);
  EXPECT_NEAR(Tag(200)->GetValue(), 0.6, 1e-6);
  Press(131.f, 534.f);
  MoveTo(131.f, 400.f);
  Release(131.f, 400.f);
  Wheel(131.f, 534.f, 1.f);
  DoubleClick(131.f, 534.f);
  EXPECT_NEAR(Tag(200)->GetValue(), 0.6, 1e-6);
  // Still drawn as before.
  EXPECT_EQ(TextCommands("6.0 dB").size(), 1u);
}

TEST_F(DialTest, RightButtonChangesNothing) {
  Press(131.f, 534.f, Right());
  MoveTo(131.f, 300.f, Right());
  Release(131.f, 300.f, Right());
  Press(679.f, 610.f, Right());
  Release(679.f, 610.f, Right());
  EXPECT_FALSE(mUi->IsTextEntryOpen());
  EXPECT_EQ(Value(kInGain), 0.0);
  // Only value changes are ruled out; begin and end events would be tolerated here.
  for (const auto& e : mDelegate.mEvents)
    EXPECT_NE(e.kind, 'v');
}

} // namespace
} // namespace kest_ui::test
