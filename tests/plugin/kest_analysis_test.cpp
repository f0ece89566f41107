// The editor side of the analysis as a user meets it: audio through Kest's
// process with the editor open, so the capture runs, and the periodic update
// on the main thread every 20 ms of audio. The editor's controls are a fake
// that records what the analysis asked of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "plugin/kest.h"
#include "plugin/kest_config.h"
#include "plugin/parameters.h"
#include "support/alloc_counter.h"
#include "support/clap_test_host.h"
#include "support/fake_editor_controls.h"

namespace kest::test {
namespace {

constexpr uint32_t kBlock = 240;      // four blocks per tick
constexpr uint64_t kTickFrames = 960; // 20 ms at 48 kHz

class KestAnalysisTest : public ::testing::Test {
protected:
  TestHost mHost;
  Kest* mKest = nullptr;
  const clap_plugin* mPlugin = nullptr;
  FakeEditorControls mControls;
  std::unique_ptr<AudioBuffers> mBuffers = std::make_unique<AudioBuffers>(2, 2, kBlock, true);
  // Input of both channels at a capture position; silence unless a test says.
  std::function<double(uint64_t)> mSignal = [](uint64_t) { return 0.0; };
  uint64_t mPosition = 0; // frames processed since the editor opened
  uint64_t mSinceTick = 0;
  std::vector<uint64_t> mComputesPerTick; // both analysers, one entry per tick
  uint64_t mTickAllocations = 0;

  void SetUp() override {
    mKest = new Kest(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    ASSERT_TRUE(mPlugin->init(mPlugin));
    ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, kBlock));
    ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  }
  void TearDown() override { mPlugin->destroy(mPlugin); }

  AnalysisController& Analysis() { return mKest->Analysis(); }
  uint64_t Computes() {
    return Analysis().LiveAnalyser().mComputeCount + Analysis().PeakAnalyser().mComputeCount;
  }

  void OpenEditor() {
    mKest->SetEditorControls(&mControls);
    mKest->OnUIOpen();
    mPosition = 0;
    mSinceTick = 0;
  }

  void Tick() {
    const uint64_t before = Computes();
    {
      AllocationCounter counting;
      mKest->OnIdle();
      mTickAllocations += counting.Count();
    }
    mComputesPerTick.push_back(Computes() - before);
  }

  // Processes `frames` frames in blocks of 240, `events` with the first block,
  // and ticks after every 960 frames.
  void Play(uint64_t frames, const InputEvents* events = nullptr) {
    while (frames > 0) {
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, frames));
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < 2; ++c)
          mBuffers->SetInput(c, i, mSignal(mPosition + i));
      ASSERT_NE(mBuffers->Process(mPlugin, n, events ? events->List() : nullptr),
                CLAP_PROCESS_ERROR);
      events = nullptr;
      mPosition += n;
      frames -= n;
      mSinceTick += n;
      if (mSinceTick >= kTickFrames) {
        mSinceTick = 0;
        Tick();
      }
    }
  }

  // Silence with single samples at the given capture positions: each clips
  // on its own, so the history holds its depth at exactly that position.
  void SpikesAt(std::vector<std::pair<uint64_t, double>> spikes) {
    mSignal = [spikes](uint64_t p) {
      for (const auto& [at, value] : spikes)
        if (p == at)
          return value;
      return 0.0;
    };
  }

  // Newest frame the analysis has: the drained blocks of 128.
  static uint64_t Drained(uint64_t frames) { return frames / 128 * 128; }
};

TEST_F(KestAnalysisTest, NothingRunsWithoutAnOpenEditor) {
  Play(4 * kTickFrames);
  EXPECT_EQ(mKest->Processor().Capture().mWriteCount.load(), 0u); // no capture ever requested
  EXPECT_EQ(FakeEditorControls::Total(mControls.mDirtyMarks), 0);
  // Opened, but the controls are gone: the tick returns at once.
  mKest->OnUIOpen();
  Play(4 * kTickFrames);
  EXPECT_GT(mKest->Processor().Capture().mWriteCount.load(), 0u);
  EXPECT_EQ(mKest->Processor().Capture().mReadCount.load(), 0u);
  EXPECT_EQ(Computes(), 0u);
}

TEST_F(KestAnalysisTest, OpensOnTheSpectrumViewWithTheDefaults) {
  OpenEditor();
  Play(5 * kTickFrames);
  const AnalysisController& a = Analysis();
  EXPECT_EQ(a.Live().mNextPosition, Drained(mPosition));
  EXPECT_EQ(a.Live().mSampleRate, 48000.0);
  EXPECT_EQ(a.SampleRate(), 48000.0);
  EXPECT_TRUE(a.IsViewLit(kSpectrumView));
  EXPECT_TRUE(a.IsPairLit(0));
  EXPECT_FALSE(a.IsHoldLit());
  EXPECT_FALSE(a.IsAtPeakLit());
  EXPECT_EQ(LevelRangeAt(a.View().spectrumScale).bottom, -72.0);
  EXPECT_EQ(DepthAt(a.View().changeScale), 6.0);
  EXPECT_EQ(LevelRangeAt(a.View().levelsScale).top, 3.0);
  EXPECT_EQ(DepthAt(a.View().depthScale), 6.0);
  // The live spectrum of the newest 4096 frames.
  EXPECT_EQ(a.View().liveSpectrumPosition, a.Live().mNextPosition);
  EXPECT_EQ(a.LiveAnalyser().mBands.size(), 159u);
  EXPECT_FALSE(a.View().showingPeak);
  // Only the Spectrum view's selectors show; each hidden state set once.
  EXPECT_TRUE(mControls.IsHidden(kLevelsSelectorTag));
  EXPECT_TRUE(mControls.IsHidden(kDepthSelectorTag));
  EXPECT_FALSE(mControls.IsHidden(kSpectrumSelectorTag));
  EXPECT_FALSE(mControls.IsHidden(kChangeSelectorTag));
  EXPECT_EQ(mControls.HiddenSets(kLevelsSelectorTag), 1);
  EXPECT_EQ(mControls.HiddenSets(kSpectrumSelectorTag), 0);
  EXPECT_EQ(mControls.DirtyMarks(kAnalysisDisplayTag), 5);
  // Both sections on: nothing greyed, nothing set.
  EXPECT_EQ(FakeEditorControls::Total(mControls.mDisabledSets), 0);
}

TEST_F(KestAnalysisTest, SectionSwitchesGreyTheirControlsWithinOneTick) {
  struct Step {
    clap_id param;
    double value;
    std::vector<int> disabled; // parameter indices whose control is disabled after
  };
  const Step steps[] = {
      {kClipperEnabled, 0.0, {kInGain, kKnee, kOutGain, kClipThreshold}},
      {kLimiterEnabled,
       0.0,
       {kInGain, kKnee, kOutGain, kClipThreshold, kThreshold, kCeiling, kRelease, kConstantGain}},
      {kClipperEnabled, 1.0, {kThreshold, kCeiling, kRelease, kConstantGain}},
      {kLimiterEnabled, 1.0, {}},
  };
  OpenEditor();
  Play(kTickFrames);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "param " << step.param << " = " << step.value);
    mControls.ClearCounts();
    InputEvents automation;
    automation.AddParamValue(step.param, step.value);
    Play(kTickFrames, &automation); // one tick
    for (int p = 0; p < kNumParams; ++p) {
      const bool want =
          std::find(step.disabled.begin(), step.disabled.end(), p) != step.disabled.end();
      EXPECT_EQ(mControls.IsDisabled(kParameterTagBase + p), want) << p;
    }
    // Set only where it changed, and never for the switches themselves.
    EXPECT_EQ(FakeEditorControls::Total(mControls.mDisabledSets), 4);
    EXPECT_EQ(mControls.DisabledSets(kParameterTagBase + kClipperEnabled), 0);
    EXPECT_EQ(mControls.DisabledSets(kParameterTagBase + kLimiterEnabled), 0);
    mControls.ClearCounts();
    Play(2 * kTickFrames);
    EXPECT_EQ(FakeEditorControls::Total(mControls.mDisabledSets), 0);
  }
}

TEST_F(KestAnalysisTest, ClipperInTheLevelsViewSwitchesToSpectrum) {
  OpenEditor();
  Play(5 * kTickFrames);
  Analysis().SelectView(kLevelsView);
  EXPECT_FALSE(mControls.IsHidden(kLevelsSelectorTag));
  EXPECT_TRUE(mControls.IsHidden(kSpectrumSelectorTag));
  EXPECT_TRUE(mControls.IsHidden(kChangeSelectorTag));
  EXPECT_FALSE(Analysis().IsPairLit(0));
  const uint64_t before = Computes();
  Play(5 * kTickFrames);
  EXPECT_EQ(Computes(), before); // no transform outside the Spectrum view

  Analysis().SelectPair(0); // "Clipper"
  EXPECT_TRUE(Analysis().IsViewLit(kSpectrumView));
  EXPECT_TRUE(Analysis().IsPairLit(0));
  EXPECT_TRUE(mControls.IsHidden(kLevelsSelectorTag));
  EXPECT_FALSE(mControls.IsHidden(kSpectrumSelectorTag));
  // The spectrum is brought up to date at once.
  EXPECT_EQ(Computes(), before + 1);
  EXPECT_EQ(Analysis().View().liveSpectrumPosition, Analysis().Live().mNextPosition);
}

TEST_F(KestAnalysisTest, AtMostTwoTransformsPerTickAndNoneOutsideTheSpectrumView) {
  // A louder spike every 700 frames: the chosen peak moves at almost every tick.
  mSignal = [](uint64_t p) {
    return p % 700 == 0 ? 0.9 + 0.3 * static_cast<double>(p) / 48000.0 : 0.0;
  };
  OpenEditor();
  Analysis().ToggleAtPeak();
  Play(50 * kTickFrames);
  uint64_t twos = 0;
  for (uint64_t n : mComputesPerTick) {
    EXPECT_LE(n, 2u);
    twos += n == 2;
  }
  EXPECT_GT(twos, 10u);
  EXPECT_TRUE(Analysis().View().showingPeak);

  for (int32_t view : {kLevelsView, kReductionView}) {
    SCOPED_TRACE(view);
    Analysis().SelectView(view);
    mComputesPerTick.clear();
    Play(10 * kTickFrames);
    for (uint64_t n : mComputesPerTick)
      EXPECT_EQ(n, 0u);
  }
}

TEST_F(KestAnalysisTest, OnceTheRingsAreSizedNothingAllocates) {
  mSignal = [](uint64_t p) { return p % 700 == 0 ? 1.0 + 0.1 * static_cast<double>(p % 7) : 0.1; };
  OpenEditor();
  Analysis().ToggleAtPeak();
  Play(5 * kTickFrames);   // the live ring is sized at the stream's start
  Analysis().ToggleHold(); // and the held one at the first snapshot
  Analysis().ToggleHold();
  mTickAllocations = 0;
  Play(30 * kTickFrames);
  EXPECT_EQ(mTickAllocations, 0u);
  AllocationCounter counting;
  Analysis().ToggleHold();
  Analysis().SelectPair(1);
  Analysis().ToggleHold();
  Analysis().SelectView(kLevelsView);
  mKest->ResetLoudness();
  EXPECT_EQ(counting.Count(), 0u);
}

TEST_F(KestAnalysisTest, AtPeakWithoutClippingShowsTheLiveChange) {
  mSignal = [](uint64_t p) { return 0.1 * std::sin(0.05 * static_cast<double>(p)); };
  OpenEditor();
  Analysis().ToggleAtPeak();
  EXPECT_TRUE(Analysis().IsAtPeakLit());
  Play(10 * kTickFrames);
  EXPECT_FALSE(Analysis().View().showingPeak);
  EXPECT_EQ(Analysis().View().peakSpectrumPosition, kNoPosition);
  EXPECT_EQ(Analysis().PeakAnalyser().mComputeCount, 0u);
  EXPECT_EQ(Analysis().View().liveSpectrumPosition, Analysis().Live().mNextPosition);
}

TEST_F(KestAnalysisTest, PeaksWithin2048FramesAfterAKneeChangeAreIgnored) {
  constexpr uint64_t kChange = 10 * kTickFrames; // a block start
  struct Case {
    uint64_t spike;
    bool shown;
  };
  const Case cases[] = {{kChange + 1000, false}, {kChange + 2047, false}, {kChange + 2100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spike - kChange);
    TearDown();
    SetUp();
    mComputesPerTick.clear();
    // A bigger spike before the change, which is stale once the knee moved.
    SpikesAt({{kChange - 3000, 1.5}, {c.spike, 1.0}});
    OpenEditor();
    Analysis().ToggleAtPeak();
    Play(kChange);
    EXPECT_TRUE(Analysis().View().showingPeak); // the early spike, before the change
    InputEvents knee;
    knee.AddParamValue(kKnee, 0.5);
    Play(5 * kTickFrames, &knee);
    EXPECT_EQ(Analysis().Live().mLastClipSectionChange, kChange);
    EXPECT_EQ(Analysis().View().showingPeak, c.shown);
    if (c.shown) {
      EXPECT_EQ(Analysis().View().peakSpectrumPosition, c.spike + 2048);
      EXPECT_FALSE(Analysis().PeakAnalyser().mBands.empty());
    }
  }
}

TEST_F(KestAnalysisTest, APeak1000FramesBeforeTheNewestIsNeverChosen) {
  constexpr uint64_t kEnd = 10 * kTickFrames; // 9600, a whole number of capture blocks
  SpikesAt({{5000, 0.95}, {kEnd - 1000, 1.5}});
  OpenEditor();
  Analysis().ToggleAtPeak();
  Play(kEnd);
  ASSERT_EQ(Analysis().Live().mNextPosition, kEnd);
  EXPECT_TRUE(Analysis().View().showingPeak);
  EXPECT_EQ(Analysis().View().peakSpectrumPosition, 5000u + 2048u);
  EXPECT_GT(Analysis().PeakAnalyser().mWindowClipDepth, 0.05f);
}

TEST_F(KestAnalysisTest, HoldFreezesTheDisplayWhileTheLiveHistoryGrows) {
  OpenEditor();
  Play(10 * kTickFrames);
  Analysis().ToggleHold();
  ASSERT_TRUE(Analysis().IsHoldLit());
  const uint64_t heldNext = Analysis().Held().mNextPosition;
  const int32_t heldFill = Analysis().Held().mHistoryFill;
  EXPECT_EQ(heldNext, Analysis().Live().mNextPosition);
  EXPECT_EQ(&Analysis().Shown(), &Analysis().Held());
  EXPECT_EQ(Analysis().View().liveSpectrumPosition, heldNext);
  const uint64_t computes = Computes();

  Play(20 * kTickFrames);
  EXPECT_EQ(Analysis().Shown().mNextPosition, heldNext);
  EXPECT_EQ(Analysis().Held().mHistoryFill, heldFill);
  EXPECT_GT(Analysis().Live().mNextPosition, heldNext);
  EXPECT_GT(Analysis().Live().mHistoryFill, heldFill);
  EXPECT_EQ(Computes(), computes); // frozen: the tick does not recompute

  Analysis().ToggleHold();
  EXPECT_FALSE(Analysis().IsHoldLit());
  EXPECT_EQ(&Analysis().Shown(), &Analysis().Live());
  EXPECT_EQ(Analysis().View().liveSpectrumPosition, Analysis().Live().mNextPosition);
  Play(kTickFrames);
  EXPECT_EQ(Analysis().View().liveSpectrumPosition, Analysis().Live().mNextPosition);
}

TEST_F(KestAnalysisTest, ClosingAndOpeningRestartTheCaptureAndSwitchHoldOff) {
  StageCapture& capture = mKest->Processor().Capture();
  OpenEditor();
  const uint64_t opened = capture.mGenerationWord.load();
  EXPECT_EQ(opened, 3u);
  Play(10 * kTickFrames);
  Analysis().ToggleHold();
  ASSERT_GT(Analysis().Live().mHistoryFill, 0);

  mKest->OnUIClose();
  EXPECT_EQ(capture.mGenerationWord.load(), 4u); // even: capture stopped
  EXPECT_FALSE(Analysis().IsHoldLit());
  EXPECT_EQ(Analysis().Live().mHistoryFill, 0);
  EXPECT_EQ(Analysis().Held().mHistoryFill, 0);
  EXPECT_EQ(Analysis().Controls(), nullptr);
  const uint32_t written = capture.mWriteCount.load();
  Play(4 * kTickFrames);
  EXPECT_EQ(capture.mWriteCount.load(), written);

  // The view choices survive; Hold does not.
  Analysis().SelectView(kReductionView);
  OpenEditor();
  EXPECT_EQ(capture.mGenerationWord.load(), 7u); // odd and new
  EXPECT_EQ(Analysis().Live().mHistoryFill, 0);
  EXPECT_EQ(Analysis().Live().mValidSamples, 0);
  EXPECT_TRUE(Analysis().IsViewLit(kReductionView));
  Play(kTickFrames);
  EXPECT_EQ(Analysis().Live().mNextPosition, Drained(kTickFrames)); // from position 0 again

  // Opening again while open (hold on) also empties the live history.
  Analysis().ToggleHold();
  mKest->OnUIOpen();
  EXPECT_FALSE(Analysis().IsHoldLit());
  EXPECT_EQ(Analysis().Live().mHistoryFill, 0);
  EXPECT_EQ(capture.mGenerationWord.load(), 9u);
}

// Right after opening there are no spectrum curves, also when an earlier
// opening showed the spectra at a peak: nothing of it is drawn until new
// audio arrives.
TEST_F(KestAnalysisTest, AReopenedEditorShowsNoSpectraOfTheLastOpening) {
  mSignal = [](uint64_t p) { return p % 700 == 0 ? 1.2 : 0.01 * std::sin(0.05 * double(p)); };
  OpenEditor();
  Analysis().ToggleAtPeak();
  Play(20 * kTickFrames);
  ASSERT_TRUE(Analysis().View().showingPeak);
  ASSERT_FALSE(Analysis().LiveAnalyser().mBands.empty());
  ASSERT_FALSE(Analysis().PeakAnalyser().mBands.empty());
  ASSERT_GT(Analysis().PeakAnalyser().mWindowClipDepth, 0.0f);

  mKest->OnUIClose();
  OpenEditor();
  EXPECT_FALSE(Analysis().View().showingPeak);
  for (const SpectrumAnalyser* a : {&Analysis().LiveAnalyser(), &Analysis().PeakAnalyser()}) {
    EXPECT_TRUE(a->mBands.empty());
    EXPECT_EQ(a->mWindowClipDepth, 0.0f);
    EXPECT_EQ(a->mWindowLimiterReduction, 0.0f);
  }
  EXPECT_TRUE(Analysis().IsAtPeakLit()); // the choice itself survives

  Play(10 * kTickFrames); // new audio brings the curves back
  EXPECT_FALSE(Analysis().LiveAnalyser().mBands.empty());
}

TEST_F(KestAnalysisTest, LoudnessReadoutRepaintsWhenTheWordMovesAndOnReset) {
  mSignal = [](uint64_t p) { return 0.5 * std::sin(0.13 * static_cast<double>(p)); };
  mBuffers->SetTransport(true);
  OpenEditor();
  Play(60 * kTickFrames); // 1.2 s: values from 0.4 s on
  const uint64_t word = mKest->LoudnessWordToShow();
  ASSERT_NE(word & 0xFFFFFFFFu, 0u);
  EXPECT_GT(mControls.DirtyMarks(kLoudnessReadoutTag), 0);

  // The readout drew the word; with the transport stopped it stays.
  Analysis().SetLastShownLoudnessWord(word);
  mBuffers->SetTransport(false);
  Play(kTickFrames);
  mControls.ClearCounts();
  Play(3 * kTickFrames);
  EXPECT_EQ(mControls.DirtyMarks(kLoudnessReadoutTag), 0);

  // Reset: repainted at once, and nothing to show until a block serves it.
  mKest->ResetLoudness();
  EXPECT_EQ(mControls.DirtyMarks(kLoudnessReadoutTag), 1);
  EXPECT_EQ(mKest->LoudnessWordToShow(), 0u);
  Tick(); // 0 differs from the word last shown
  EXPECT_EQ(mControls.DirtyMarks(kLoudnessReadoutTag), 2);
  Play(kTickFrames);
  EXPECT_EQ(mKest->Processor().LoudnessResetAcknowledge(),
            mKest->Processor().LoudnessResetRequest());
  EXPECT_EQ(mKest->LoudnessWordToShow(), 0u); // cleared, and the meter is stopped

  // Without an editor the request still goes out.
  mKest->OnUIClose();
  mKest->ResetLoudness();
  EXPECT_NE(mKest->Processor().LoudnessResetAcknowledge(),
            mKest->Processor().LoudnessResetRequest());
}

} // namespace
} // namespace kest::test
