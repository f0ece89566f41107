// The at-peak choice over a hand-made history, and the view update's
// bookkeeping that needs no audio path.
#include "analysis/analysis_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kest {
namespace {

struct Peak {
  float level; // dB
  uint64_t position;
};

struct PeakCase {
  const char* name;
  int32_t pair;
  int32_t validSamples;
  uint64_t lastChange;
  std::vector<Peak> peaks; // oldest first, one history entry each
  uint64_t chosen;
};

// Newest frame 20,000 at 48 kHz: the search looks back 5,760 frames (to
// 14,240); a full ring puts the earliest possible window start at 11,936.
constexpr uint64_t kNext = 20000;

AnalysisState StateWith(const PeakCase& c) {
  AnalysisState s;
  s.mSampleRate = 48000.0;
  s.mChannelCount = 2;
  s.mNextPosition = kNext;
  s.mValidSamples = c.validSamples;
  s.mLastClipSectionChange = c.pair == 0 ? c.lastChange : 0;
  s.mLastOutputChange = c.pair == 1 ? c.lastChange : 0;
  for (const Peak& p : c.peaks) {
    HistoryEntry& e = s.mHistory[static_cast<std::size_t>(s.mHistoryWriteIndex++)];
    e.endPosition = p.position + 1;
    if (c.pair == 0) {
      e.clipDepth = p.level;
      e.clipDepthPosition = p.position;
    } else {
      e.limiterReduction = p.level;
      e.limiterReductionPosition = p.position;
    }
    s.mHistoryFill += 1;
  }
  return s;
}

TEST(ChoosePeakTest, FollowsEverySkipRule) {
  const PeakCase cases[] = {
      {"nothing above 0.05 dB", 0, 10112, 0, {{0.05f, 16000}}, kNext},
      {"a clear peak", 0, 10112, 0, {{1.0f, 16000}}, 18048},
      {"window would end one frame late", 0, 10112, 0, {{1.0f, 17953}}, kNext},
      {"window ends one frame early", 0, 10112, 0, {{1.0f, 17951}}, 19999},
      {"1000 frames before the newest", 0, 10112, 0, {{5.0f, 19000}, {1.0f, 15000}}, 17048},
      {"older than 120 ms", 0, 10112, 0, {{1.0f, 14239}}, kNext},
      {"exactly 120 ms", 0, 10112, 0, {{1.0f, 14240}}, 16288},
      {"window starts before the ring", 0, 6000, 0, {{1.0f, 16047}}, kNext},
      {"window starts at the ring", 0, 6000, 0, {{1.0f, 16048}}, 18096},
      {"within 2048 after a change", 0, 10112, 14000, {{1.0f, 16047}}, kNext},
      {"2048 after a change", 0, 10112, 14000, {{1.0f, 16048}}, 18096},
      {"the newest of equals", 0, 10112, 0, {{2.0f, 15000}, {2.0f, 16000}}, 18048},
      {"the larger of two", 0, 10112, 0, {{3.0f, 15000}, {2.0f, 16000}}, 17048},
      {"limiter pair reads its own change", 1, 10112, 15000, {{4.0f, 16000}, {1.0f, 17500}}, 19548},
      {"fewer than 4096 valid samples", 0, 4095, 0, {{1.0f, 17000}}, kNext},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnalysisController::ChoosePeak(StateWith(c), c.pair), c.chosen);
  }
}

TEST(AnalysisViewStateTest, TablesAndDefaults) {
  const AnalysisViewState v;
  EXPECT_EQ(v.view, kSpectrumView);
  EXPECT_EQ(v.pair, 0);
  EXPECT_FALSE(v.hold);
  EXPECT_FALSE(v.atPeak);
  EXPECT_EQ(LevelRangeAt(v.spectrumScale).bottom, -72.0);
  EXPECT_EQ(LevelRangeAt(v.spectrumScale).top, 6.0);
  EXPECT_EQ(DepthAt(v.changeScale), 6.0);
  EXPECT_EQ(LevelRangeAt(v.levelsScale).bottom, -12.0);
  EXPECT_EQ(LevelRangeAt(v.levelsScale).top, 3.0);
  EXPECT_EQ(DepthAt(v.depthScale), 6.0);
  EXPECT_EQ(v.liveSpectrumPosition, UINT64_MAX);
  EXPECT_EQ(v.peakSpectrumPosition, UINT64_MAX);
  EXPECT_EQ(v.seenRestartCount, UINT64_MAX);
  // The selectors hold 5, 6, 5 and 6 entries; indices past the ends read the last row.
  EXPECT_EQ(kLevelRanges.size(), 5u);
  EXPECT_EQ(kDepths.size(), 6u);
  EXPECT_EQ(LevelRangeAt(4).gridStep, 24.0);
  EXPECT_EQ(LevelRangeAt(9).bottom, -96.0);
  EXPECT_EQ(DepthAt(-1), 1.0);
}

TEST(AnalysisControllerTest, ActionsWithoutAnEditorChangeOnlyTheState) {
  auto c = std::make_unique<AnalysisController>();
  c->SelectView(1);
  EXPECT_TRUE(c->IsViewLit(1));
  EXPECT_FALSE(c->IsPairLit(0)); // a pair is lit only in the Spectrum view
  c->SelectView(3);              // no such view
  EXPECT_TRUE(c->IsViewLit(1));
  c->ToggleAtPeak();
  EXPECT_TRUE(c->IsAtPeakLit());
  EXPECT_TRUE(c->IsViewLit(kSpectrumView));
  c->SelectPair(1);
  EXPECT_TRUE(c->IsPairLit(1));
  c->SelectPair(-1);
  EXPECT_TRUE(c->IsPairLit(1));
  // The selectors edit the view state's own fields.
  *c->ScaleField(0) = 4;
  *c->ScaleField(3) = 5;
  c->ScaleChanged();
  EXPECT_EQ(c->View().levelsScale, 4);
  EXPECT_EQ(c->View().changeScale, 5);
  EXPECT_EQ(static_cast<const int32_t*>(c->ScaleField(1)), &c->View().depthScale);
  EXPECT_EQ(static_cast<const int32_t*>(c->ScaleField(2)), &c->View().spectrumScale);
  EXPECT_EQ(c->ScaleField(4), nullptr);
  c->MarkLoudnessReadoutDirty(); // no editor: nothing to mark, nothing breaks
  // The live spectrum of the empty state was computed (to nothing) when the
  // Spectrum view was entered and when the pair changed, not on the scale change.
  EXPECT_EQ(c->LiveAnalyser().mComputeCount, 2u);
  EXPECT_TRUE(c->LiveAnalyser().mBands.empty());
  EXPECT_EQ(c->PeakAnalyser().mComputeCount, 0u);
}

} // namespace
} // namespace kest
