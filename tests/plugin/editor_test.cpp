// The editor of a whole instance: edits reach the host inside gestures,
// linked where "Constant gain" is on; the view choices live in the
// instance across a close and reopen.
#include "plugin/support/kest_editor_fixture.h"
#include <functional>

#include "ui/palette.h"

namespace kest::test {
namespace {

using iplug::igraphics::EVirtualKey;

using KestEditorTest = KestEditorFixture;

// An event without its value, so that a whole sequence can be compared exactly while values are
// checked apart, with a tolerance.
struct Seen {
  uint16_t type;
  clap_id param;
};

std::vector<Seen> Kinds(const std::vector<OutputEvents::Event>& events) {
  std::vector<Seen> out;
  for (const auto& e : events)
    out.push_back({e.type, e.paramId});
  return out;
}

// EXPECT_EQ on vectors of Seen needs this. It is found through Seen's own namespace, so it has to
// stay beside the struct.
bool operator==(const Seen& a, const Seen& b) {
  return a.type == b.type && a.param == b.param;
}

constexpr uint16_t kBegin = CLAP_EVENT_PARAM_GESTURE_BEGIN, kValue = CLAP_EVENT_PARAM_VALUE,
                   kEnd = CLAP_EVENT_PARAM_GESTURE_END;

// The ids here and in the sequences below are plain numbers on purpose of the check: a reordered
// parameter enum would change what the host sees, and these lines would fail.
TEST_F(KestEditorTest, ConstantGainPressReachesTheHost) {
  Click(676.f, 647.f);
  const auto events = Flush();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Kinds(events), (std::vector<Seen>{{kBegin, 9}, {kValue, 9}, {kEnd, 9}}));
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(TextColour("Constant gain"), kest_ui::amber);
}

// Moving up 50.4 units adds 0.1 to the normalized value, so the full range takes 504 units. From
// 0.4 this gives 0.5, and that tenth of the range is 3 dB.
TEST_F(KestEditorTest, DialDragReachesTheHostNormalized) {
  Press(131.f, 534.f); // "In Gain" at 0 dB, normalized 0.4
  MoveTo(131.f, 534.f - 50.4f);
  Release(131.f, 534.f - 50.4f);
  const auto events = Flush();
  EXPECT_EQ(Kinds(events), (std::vector<Seen>{{kBegin, 0}, {kValue, 0}, {kEnd, 0}}));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(events[1].value, 0.5, 1e-6);
  EXPECT_NEAR(Value(kInGain), 3.0, 1e-5);
}

// The cases run in order on one instance, and each Flush takes away the events of its case, so the
// next one starts with none waiting.
TEST_F(KestEditorTest, EveryKindOfEditIsOneGesture) {
  struct Case {
    const char* what;
    int param;
    std::function<void()> edit;
    double value; // what the host sees
  };
  const Case cases[] = {
      {"wheel on Out Gain", kOutGain, [this] { mWindow->Wheel(461.f, 540.f, 1.f); }, 0.61},
      {"double-click on Release", kRelease,
       [this] {
         // The first click was a press of its own, with its own gesture.
         Click(1009.f, 520.f);
         // Drops the first click's gesture, so that only the events of the double-click are left
         // to check.
         Flush();
         mWindow->Click(1009.f, 520.f);
       },
       14.0 / 99.0},
      {"rail press", kClipThreshold, [this] { Click(307.5f, 646.f); }, 0.5},
      {"limiter switch", kLimiterEnabled, [this] { Click(1035.f, 413.f); }, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.edit();
    const auto events = Flush();
    // Begin, at least one value, end. The number of values is left open, but everything between
    // the first and last event must be a value of the same parameter.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ((Seen{events.front().type, events.front().paramId}),
              (Seen{kBegin, static_cast<clap_id>(k.param)}));
    EXPECT_EQ((Seen{events.back().type, events.back().paramId}),
              (Seen{kEnd, static_cast<clap_id>(k.param)}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
      EXPECT_EQ((Seen{events[i].type, events[i].paramId}),
                (Seen{kValue, static_cast<clap_id>(k.param)}));
    // The last event is the gesture's end, so the one before it holds the value the host keeps.
    EXPECT_NEAR(events.end()[-2].value, k.value, 1e-9);
  }
}

// Hosts take a gesture's value from the last value event inside it; one
// without any reads as the minimum. Every gesture therefore carries a value,
// and where nothing moved it is the value the parameter has.
TEST_F(KestEditorTest, EveryGestureCarriesTheParametersValue) {
  // An empty `values` marks a drag, whose number of value events is not fixed; the loop then
  // checks it by other rules.
  struct Case {
    const char* what;
    int param;
    std::function<void()> edit;
    std::vector<double> values; // the one value of each gesture, normalized
  };
  // The normalized values follow from the ranges. "Threshold" spans 24 dB up to 0: -4.5 dB gives
  // 19.5 / 24 = 0.8125 and -10 dB gives 14 / 24. "Release" starts at 1 and spans 99: 50 gives 49 /
  // 99 and 15 gives 14 / 99. The second text entry counts on the first having left "Threshold"
  // unchanged.
  const Case cases[] = {
      {"click on In Gain without a move", kInGain, [this] { Click(131.f, 534.f); }, {0.4}},
      {"drag on In Gain back to where it began",
       kInGain,
       [this] {
         Press(131.f, 534.f);
         MoveTo(131.f, 534.f - 20.f);
         MoveTo(131.f, 534.f);
         Release(131.f, 534.f);
       },
       {}},
      {"text entry on Threshold, opened and confirmed unchanged",
       kThreshold,
       [this] {
         // The click that opens the entry is a gesture of its own with the old value; confirming
         // makes the second. That is why two values are expected.
         Click(679.f, 610.f);
         mWindow->Key(EVirtualKey::Enter);
       },
       {0.8125, 0.8125}},
      {"text entry on Threshold, -10 typed",
       kThreshold,
       [this] {
         Click(679.f, 610.f);
         mWindow->Text("-10");
         mWindow->Key(EVirtualKey::Enter);
       },
       {0.8125, 14.0 / 24.0}},
      {"double-click on Release",
       kRelease,
       [this] {
         // Moves "Release" off its default first. Otherwise the first click and the double-click
         // would both report 14 / 99, and the reset would not show.
         mKest->GetParam(kRelease)->Set(50.0);
         Press(1009.f, 520.f);
         Release(1009.f, 520.f);
         mWindow->Click(1009.f, 520.f);
       },
       {49.0 / 99.0, 14.0 / 99.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.edit();
    const auto id = static_cast<clap_id>(k.param);
    const auto found = GestureValues(Flush(), id);
    ASSERT_TRUE(found.has_value()) << "well-formed gestures of the parameter alone";
    const auto& gestures = *found;
    ASSERT_FALSE(gestures.empty());
    // Checked for every gesture before back() and [0] are used below, which are undefined on an
    // empty vector.
    for (size_t i = 0; i < gestures.size(); ++i)
      ASSERT_FALSE(gestures[i].empty()) << "gesture " << i;
    // Asks through the host's own interface, so the last value event and what the host can read
    // must agree.
    double now = 0.0;
    ASSERT_TRUE(mParams->get_value(mPlugin, id, &now));
    EXPECT_NEAR(gestures.back().back(), now, 1e-12);
    if (k.values.empty()) {
      // A drag: one gesture of values, ending at the value it began at.
      EXPECT_EQ(gestures.size(), 1u);
      // One value for the move away and one for the move back.
      EXPECT_GE(gestures[0].size(), 2u);
      continue;
    }
    ASSERT_EQ(gestures.size(), k.values.size());
    for (size_t i = 0; i < gestures.size(); ++i) {
      ASSERT_EQ(gestures[i].size(), 1u) << "gesture " << i;
      EXPECT_NEAR(gestures[i][0], k.values[i], 1e-12) << "gesture " << i;
    }
  }
}

// The link keeps the distance in dB: "Threshold" starts at -4.5 and "Ceiling" 3.5 above it, and
// both go down together. The partner's whole gesture lies inside the dragged one's and ahead of
// its value event, so gestures of two parameters nest here.
TEST_F(KestEditorTest, LinkedThresholdDragMovesCeilingInsideTheGesture) {
  mKest->GetParam(kConstantGain)->Set(1.0);
  Press(679.f, 534.f);
  MoveTo(679.f, 534.f + 20.f);
  Release(679.f, 534.f + 20.f);
  EXPECT_NEAR(Value(kCeiling) - Value(kThreshold), 3.5, 1e-9);
  EXPECT_LT(Value(kThreshold), -4.5);
  EXPECT_EQ(Kinds(Flush()),
            (std::vector<Seen>{
                {kBegin, 4}, {kBegin, 5}, {kValue, 5}, {kEnd, 5}, {kValue, 4}, {kEnd, 4}}));
  // The partner's dial shows the new value at once.
  EXPECT_NEAR(mUi->GetControlWithTag(205)->GetValue(), mKest->GetParam(kCeiling)->GetNormalized(),
              1e-12);
}

TEST_F(KestEditorTest, LinkedTextEntry) {
  mKest->GetParam(kConstantGain)->Set(1.0);
  Click(679.f, 610.f);
  ASSERT_TRUE(mUi->IsTextEntryOpen());
  mWindow->Text("-10");
  mWindow->Key(EVirtualKey::Enter);
  EXPECT_EQ(Value(kThreshold), -10.0);
  EXPECT_EQ(Value(kCeiling), -6.5);
  const auto seen = Kinds(Flush());
  // Only the tail is fixed, since the click that opened the entry has put its own events in front.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.back(), (Seen{kEnd, 4}));
  EXPECT_EQ(seen.end()[-2], (Seen{kValue, 4}));
  EXPECT_EQ(TextColour("-6.5 dB"), kest_ui::sage);
}

// Controls 103 and 104 make up the Spectrum view and 101 belongs to Levels. A lit button is amber,
// an unlit one ink.
TEST_F(KestEditorTest, FirstOpeningShowsTheSpectrumView) {
  EXPECT_FALSE(Shown(101));
  EXPECT_FALSE(Shown(102));
  EXPECT_TRUE(Shown(103));
  EXPECT_TRUE(Shown(104));
  EXPECT_EQ(TextColour("Spectrum"), kest_ui::amber);
  EXPECT_EQ(TextColour("Clipper"), kest_ui::amber);
  for (const char* unlit : {"Levels", "Reduction", "Limiter", "Hold", "At peak", "Reset"})
    EXPECT_EQ(TextColour(unlit), kest_ui::ink) << unlit;
  EXPECT_EQ(TextColour("Level -72 to +6"), kest_ui::ink);
  EXPECT_EQ(TextColour("Change +/-6 dB"), kest_ui::ink);
}

TEST_F(KestEditorTest, LevelsButtonSwitchesTheView) {
  Click(815.f, 93.f);
  EXPECT_EQ(TextColour("Levels"), kest_ui::amber);
  EXPECT_EQ(TextColour("Spectrum"), kest_ui::ink);
  // "Clipper" goes dark too: the Clipper and Limiter choice is lit only while the Spectrum view
  // shows.
  EXPECT_EQ(TextColour("Clipper"), kest_ui::ink);
  EXPECT_TRUE(Shown(101));
  EXPECT_FALSE(Shown(103));
  EXPECT_FALSE(Shown(104));
  // Pressed from the Levels view, this does two things at once: it returns to the Spectrum view
  // and picks the pair.
  Click(750.f, 345.f); // "Limiter"
  EXPECT_EQ(TextColour("Spectrum"), kest_ui::amber);
  EXPECT_EQ(TextColour("Limiter"), kest_ui::amber);
  EXPECT_TRUE(Flush().empty()); // the view is no parameter
}

// Close and Open build a new editor on the same instance, so whatever survives must be kept in the
// instance. Pointers to controls from before Close must not be used afterwards.
TEST_F(KestEditorTest, ReopeningKeepsTheChoicesAndTheScale) {
  Click(815.f, 93.f); // Levels
  Click(450.f, 93.f); // levels scale one step wider
  Click(713.f, 93.f); // Hold on
  EXPECT_EQ(TextColour("Hold"), kest_ui::amber);
  mUi->SetDrawScale(1.25f);
  Close();
  Open();
  EXPECT_EQ(mUi->GetDrawScale(), 1.25f);
  EXPECT_TRUE(Shown(101));
  EXPECT_FALSE(Shown(103));
  EXPECT_EQ(TextColour("Levels"), kest_ui::amber);
  EXPECT_EQ(TextColour("Level -24 to +6"), kest_ui::ink);
  // Hold is the exception: it was lit before the close and is off again in the new editor.
  EXPECT_EQ(TextColour("Hold"), kest_ui::ink);
}

} // namespace
} // namespace kest::test
