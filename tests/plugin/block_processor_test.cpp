// The block processor and its reset: snapshot and change mask, the channel
// count, the meter and capture gates, the loudness reset handshake, the
// published word, and output sample for sample against an independent run
// of the sample chain.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/loudness_word.h"
#include "dsp/sample_chain.h"
#include "plugin/block_processor.h"

namespace kest::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRate = 48000.0;

// Planar buffers of up to `channels` channels, with pointer arrays that
// leave channels beyond `pointers` null so that a read of one crashes.
struct Buffers {
  std::vector<std::vector<double>> mIn, mOut;
  std::vector<double*> mInPtr, mOutPtr;

  Buffers(int channels, int frames, int pointers)
      : mIn(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), 0.0)),
        mOut(mIn) {
    for (int c = 0; c < channels; ++c) {
      mInPtr.push_back(c < pointers ? mIn[static_cast<size_t>(c)].data() : nullptr);
      mOutPtr.push_back(c < pointers ? mOut[static_cast<size_t>(c)].data() : nullptr);
    }
  }
};

double Tone(int64_t t, int channel, double amplitude = 1.0) {
  return amplitude * std::sin(0.013 * static_cast<double>(t) + 1.1 * channel);
}

class BlockProcessorTest : public ::testing::Test {
protected:
  std::unique_ptr<BlockProcessor> mBp = std::make_unique<BlockProcessor>(kParameterDefaults);
  BlockContext mContext;
  ParameterSnapshot mParams = kParameterDefaults;
  int64_t mT = 0; // running frame position of the tone

  void SetUp() override {
    mContext.sampleRate = kRate;
    mContext.transportPlaying = true;
    mContext.connectedOutputs = 2;
    mBp->Reset(kRate);
  }

  // One stereo block of the tone.
  void Run(int frames, double amplitude = 1.0) {
    Buffers b(2, std::max(frames, 1), 2);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c)
        b.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = Tone(mT + i, c, amplitude);
    mT += frames;
    mBp->Process(mParams, mContext, b.mInPtr.data(), b.mOutPtr.data(), frames);
  }

  // The change mask of each block, read back from the capture: blocks of
  // exactly one capture block, so each block's first frame opens one.
  std::vector<int> MasksOf(const std::vector<ParameterSnapshot>& blocks) {
    mBp->Capture().EditorOpened();
    std::vector<int> masks;
    for (const ParameterSnapshot& p : blocks) {
      mParams = p;
      Run(static_cast<int>(kCaptureBlockFrames));
      mBp->Capture().Drain([&](const CaptureBlock& block) {
        masks.push_back(block.records[0].changeFlags);
        for (uint32_t i = 1; i < kCaptureBlockFrames; ++i)
          EXPECT_EQ(block.records[i].changeFlags, 0) << "frame " << i;
      });
    }
    return masks;
  }
};

ParameterSnapshot With(std::initializer_list<std::pair<int, double>> changes,
                       ParameterSnapshot p = kParameterDefaults) {
  for (const auto& [i, v] : changes)
    p[static_cast<size_t>(i)] = v;
  return p;
}

TEST_F(BlockProcessorTest, ChangeMaskPerBlock) {
  const ParameterSnapshot d = kParameterDefaults;
  const ParameterSnapshot constantGain = With({{kParamConstantGain, 1.0}});
  const ParameterSnapshot release = With({{kParamRelease, 40.0}}, constantGain);
  const ParameterSnapshot knee = With({{kParamKnee, 6.0}}, release);
  const ParameterSnapshot both = With({{kParamKnee, 1.0}, {kParamRelease, 2.0}}, knee);
  const ParameterSnapshot nanThreshold = With({{kParamThreshold, kNaN}}, both);
  const ParameterSnapshot nanKnee = With({{kParamKnee, kNaN}}, both);
  const ParameterSnapshot limiterOff = With({{kParamLimiterEnabled, 0.0}}, both);
  const ParameterSnapshot clipperOff = With({{kParamClipperEnabled, 0.0}}, limiterOff);

  // first block at the defaults, unchanged, Constant gain only, Release
  // only, Knee only, Knee and Release, a NaN (twice: a NaN never equals
  // itself), back from NaN, each switch.
  EXPECT_EQ(MasksOf({d, d, constantGain, release, knee, both, nanThreshold, nanThreshold, both,
                     nanKnee, both, both, limiterOff, clipperOff}),
            (std::vector<int>{0, 0, 0, 2, 3, 3, 2, 2, 2, 3, 3, 0, 2, 3}));
}

TEST_F(BlockProcessorTest, FirstBlockComparesWithTheDefaultsEvenAfterAReset) {
  struct Case {
    const char* name;
    ParameterSnapshot first;
    int mask;
  };
  const Case cases[] = {
      {"defaults", kParameterDefaults, 0},
      {"In Gain", With({{kParamInGain, 1.0}}), 3},
      {"Ceiling", With({{kParamCeiling, -2.0}}), 2},
      {"Constant gain", With({{kParamConstantGain, 1.0}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mBp = std::make_unique<BlockProcessor>(kParameterDefaults);
    mBp->Reset(44100.0);
    mBp->Reset(kRate); // the reset leaves the snapshot alone
    EXPECT_EQ(MasksOf({c.first}), std::vector<int>{c.mask});
    EXPECT_EQ(mBp->Snapshot(), c.first);
  }
}

TEST_F(BlockProcessorTest, ZeroFrameBlockUpdatesTheSnapshotAndServesAReset) {
  Run(4800);
  mBp->RequestLoudnessReset();
  mParams = With({{kParamRelease, 30.0}});
  Run(0);
  EXPECT_EQ(mBp->Snapshot(), mParams);
  EXPECT_EQ(mBp->LoudnessResetAcknowledge(), 1u);
  EXPECT_EQ(mBp->Meter().TotalFrameCount(), 0u);
  EXPECT_EQ(mBp->PublishedLoudnessWord(), 0u);
  EXPECT_EQ(mBp->Chain().mLastParameters, mParams);
  EXPECT_EQ(MasksOf({mParams}), std::vector<int>{0}); // Release was taken by the empty block
  // Negative frame counts run no frame either.
  Buffers b(2, 1, 2);
  mBp->Process(mParams, mContext, b.mInPtr.data(), b.mOutPtr.data(), -5);
}

// Output against an independent sample chain, with the channel count taken
// from the connected outputs: channels at n and beyond are never touched.
TEST_F(BlockProcessorTest, ChannelCountAndOutputSampleForSample) {
  for (int connected : {0, 1, 2, 5}) {
    SCOPED_TRACE(connected);
    mBp = std::make_unique<BlockProcessor>(kParameterDefaults);
    mBp->Reset(kRate);
    mBp->Capture().EditorOpened();
    SampleChain ref;
    ref.Prepare(kRate);
    mContext.connectedOutputs = connected;
    const int n = std::min(connected, 2);
    const int width = std::max(connected, 2);
    const int blockSizes[] = {1, 300, 0, 512, 77};
    const ParameterSnapshot automation[] = {
        With({{kParamThreshold, -12.0}}), With({{kParamInGain, 6.0}, {kParamThreshold, -12.0}}),
        With({{kParamClipperEnabled, 0.0}}), With({{kParamLimiterEnabled, 0.0}}),
        With({{kParamRelease, 100.0}, {kParamCeiling, -6.0}})};
    int64_t position = 0;
    for (int b = 0; b < 5; ++b) {
      const int frames = blockSizes[b];
      // Pointers only for the channels the processor may use, the others null.
      Buffers buf(width, std::max(frames, 1), connected <= 2 ? n : connected);
      for (int c = 0; c < n; ++c)
        for (int i = 0; i < frames; ++i)
          buf.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = Tone(position + i, c, 1.7);
      for (int c = 2; c < connected; ++c)
        for (int i = 0; i < frames; ++i) {
          buf.mIn[static_cast<size_t>(c)][static_cast<size_t>(i)] = 5.0;
          buf.mOut[static_cast<size_t>(c)][static_cast<size_t>(i)] = -3.0;
        }
      mBp->Process(automation[b], mContext, buf.mInPtr.data(), buf.mOutPtr.data(), frames);

      ref.UpdateParameters(automation[b]);
      StageFrame frame{};
      for (int i = 0; i < frames; ++i) {
        std::array<double, 2> pair{0.0, 0.0};
        for (int j = 0; j < n; ++j)
          pair[static_cast<size_t>(j)] = Tone(position + i, j, 1.7);
        ref.ProcessFrame(frame, pair, n);
        for (int j = 0; j < n; ++j)
          ASSERT_EQ(buf.mOut[static_cast<size_t>(j)][static_cast<size_t>(i)], frame[kOutput0 + j])
              << "block " << b << " channel " << j << " frame " << i;
        for (int j = 2; j < connected; ++j)
          ASSERT_EQ(buf.mOut[static_cast<size_t>(j)][static_cast<size_t>(i)], -3.0);
      }
      position += frames;
      if (b == 2) { // a reset in the middle of the run
        mBp->Reset(kRate);
        ref.Prepare(kRate);
      }
    }
    // With no channel the ramps and the limiter gain still moved with the frames.
    EXPECT_EQ(mBp->Chain().mLimiterGain, ref.mLimiterGain);
    EXPECT_EQ(mBp->Chain().mInputGain.mCurrent, ref.mInputGain.mCurrent);
    EXPECT_EQ(mBp->Chain().mLimiterMix.mCurrent, ref.mLimiterMix.mCurrent);
    // The meter needs a channel; the capture takes every frame regardless.
    EXPECT_EQ(mBp->Meter().TotalFrameCount() > 0, n >= 1);
    EXPECT_EQ(mBp->Capture().mRunningPosition, 512u + 77u); // restarted by the reset
  }
}

TEST_F(BlockProcessorTest, MeterAndCaptureGates) {
  struct Case {
    const char* name;
    bool playing;
    bool offline;
    int connected;
    bool editorOpen;
    bool meterRuns;
    bool captureRuns;
  };
  const Case cases[] = {
      {"playing, editor open", true, false, 2, true, true, true},
      {"playing, mono", true, false, 1, true, true, true},
      {"playing, no channel", true, false, 0, true, false, true},
      {"stopped", false, false, 2, true, false, true},
      {"offline", true, true, 2, true, false, false},
      {"editor closed", true, false, 2, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mBp = std::make_unique<BlockProcessor>(kParameterDefaults);
    mBp->Reset(kRate);
    // One metered second first, so that the word has a value to keep.
    mContext = {kRate, false, true, 2};
    Run(48000);
    const uint64_t word = mBp->PublishedLoudnessWord();
    ASSERT_EQ(UnpackLoudnessWord(word).mSeconds, 1u);
    const uint64_t framesBefore = mBp->Meter().TotalFrameCount();

    if (c.editorOpen)
      mBp->Capture().EditorOpened();
    else
      mBp->Capture().EditorClosed(); // even, though not 0
    mContext = {kRate, c.offline, c.playing, c.connected};
    uint32_t blocks = 0;
    for (int part = 0; part < 4; ++part) { // drained as it fills, as the editor does
      Run(12000);
      mBp->Capture().Drain([&](const CaptureBlock& block) {
        ++blocks;
        EXPECT_EQ(block.channelCount, static_cast<uint32_t>(std::min(c.connected, 2)));
        EXPECT_EQ(block.sampleRate, kRate);
      });
    }
    EXPECT_EQ(blocks, c.captureRuns ? 48000u / kCaptureBlockFrames : 0u);
    EXPECT_EQ(mBp->Meter().TotalFrameCount() - framesBefore, c.meterRuns ? 48000u : 0u);
    if (c.meterRuns)
      EXPECT_EQ(UnpackLoudnessWord(mBp->PublishedLoudnessWord()).mSeconds, 2u);
    else
      EXPECT_EQ(mBp->PublishedLoudnessWord(), word);
  }
}

TEST_F(BlockProcessorTest, PublishedWordFollowsTheMeter) {
  EXPECT_EQ(mBp->PublishedLoudnessWord(), 0u);
  Run(0); // metered, nothing measured: seconds 0, code 0
  EXPECT_EQ(mBp->PublishedLoudnessWord(), 0u);
  Run(9600); // 0.2 s: no gated block yet
  EXPECT_EQ(UnpackLoudnessWord(mBp->PublishedLoudnessWord()).mCode, kLoudnessCodeNone);
  Run(96000 - 9600 + 100);
  const LoudnessReading r = UnpackLoudnessWord(mBp->PublishedLoudnessWord());
  EXPECT_EQ(r.mSeconds, 2u);
  ASSERT_TRUE(r.HasValue());
  EXPECT_EQ(r.Lufs(), std::round(mBp->Meter().IntegratedLoudness() * 10.0) / 10.0);
  EXPECT_GT(r.Lufs(), -10.0); // a full-scale tone
}

TEST_F(BlockProcessorTest, ResetRequestServedOnceWhileTheMeterIsOff) {
  Run(72000); // 1.5 s metered
  ASSERT_NE(mBp->PublishedLoudnessWord(), 0u);

  mContext.transportPlaying = false;
  for (int i = 0; i < 3; ++i) // three clicks before one block: one reset
    mBp->RequestLoudnessReset();
  EXPECT_EQ(mBp->LoudnessResetAcknowledge(), 0u);
  Run(256);
  EXPECT_EQ(mBp->LoudnessResetRequest(), 3u);
  EXPECT_EQ(mBp->LoudnessResetAcknowledge(), 3u);
  EXPECT_EQ(mBp->PublishedLoudnessWord(), 0u);
  EXPECT_EQ(mBp->Meter().TotalFrameCount(), 0u);
  EXPECT_EQ(mBp->Meter().IntegratedLoudness(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(mBp->Meter().SampleRate(), kRate); // coefficients and rate stay

  Run(48000); // still stopped: the word stays 0
  EXPECT_EQ(mBp->PublishedLoudnessWord(), 0u);
  mContext.transportPlaying = true;
  Run(48000);
  EXPECT_EQ(UnpackLoudnessWord(mBp->PublishedLoudnessWord()).mSeconds, 1u);
  EXPECT_EQ(mBp->LoudnessResetAcknowledge(), 3u);
}

TEST_F(BlockProcessorTest, ResetInTheMiddleOfLimiting) {
  mParams = With({{kParamThreshold, -18.0}, {kParamRelease, 1.0}});
  Run(4800, 1.0);
  ASSERT_LT(mBp->Chain().mLimiterGain, 0.2);
  const uint64_t metered = mBp->Meter().TotalFrameCount();

  mBp->Reset(kRate);
  EXPECT_EQ(mBp->Chain().mLimiterGain, 1.0);
  EXPECT_FALSE(mBp->Chain().mPrepared);
  EXPECT_EQ(mBp->Meter().TotalFrameCount(), metered); // same rate: the measurement continues

  // The next frame starts from no reduction: a quiet frame passes with the
  // make-up gain alone.
  Buffers b(2, 1, 2);
  b.mIn[0][0] = 0.01;
  b.mIn[1][0] = -0.01;
  mBp->Process(mParams, mContext, b.mInPtr.data(), b.mOutPtr.data(), 1);
  const double makeup = std::pow(10.0, -1.0 / 20.0) / std::pow(10.0, -18.0 / 20.0);
  EXPECT_DOUBLE_EQ(b.mOut[0][0], 0.01 * makeup);
  EXPECT_EQ(mBp->Chain().mLimiterGain, 1.0);
}

TEST_F(BlockProcessorTest, ResetPreparesForTheNewRate) {
  struct Case {
    double rate;
    double chainRate;
    int32_t rampLength;
  };
  const Case cases[] = {
      {44100.0, 44100.0, 132},
      {96000.0, 96000.0, 288},
      {0.5, 1.0, 1},
      {kNaN, 1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    mBp->Reset(c.rate);
    EXPECT_EQ(mBp->Chain().mSampleRate, c.chainRate);
    if (!std::isnan(c.rate)) {
      EXPECT_EQ(mBp->Meter().SampleRate(), c.rate); // unfloored
    }

    mParams = kParameterDefaults;
    Run(1); // snaps
    EXPECT_EQ(mBp->Chain().mInputGain.mRemaining, 0);
    EXPECT_EQ(mBp->Chain().mReleaseStep, std::pow(10.0, (15.0 / c.chainRate) / 20.0));

    mParams[kParamInGain] = 6.0;
    Run(1);
    EXPECT_EQ(mBp->Chain().mInputGain.mRemaining, c.rampLength - 1);
    Run(c.rampLength - 1);
    EXPECT_EQ(mBp->Chain().mInputGain.mCurrent, std::pow(10.0, 6.0 / 20.0));
    mParams[kParamInGain] = 0.0;
    Run(c.rampLength); // back to the defaults for the next case
  }
}

TEST_F(BlockProcessorTest, CaptureRestartsAfterAResetWhenTheGenerationIsNotZero) {
  mBp->Capture().EditorOpened();
  const uint64_t generation = mBp->Capture().mGenerationWord.load();
  Run(200); // one block published, 72 frames into the next
  uint32_t blocks = 0;
  mBp->Capture().Drain([&](const CaptureBlock&) { ++blocks; });
  EXPECT_EQ(blocks, 1u);

  mBp->Reset(kRate);
  EXPECT_EQ(mBp->Capture().mLastSeenGeneration, 0u);
  Run(kCaptureBlockFrames);
  EXPECT_EQ(mBp->Capture().mLastSeenGeneration, generation);
  std::vector<uint64_t> starts;
  mBp->Capture().Drain([&](const CaptureBlock& block) {
    starts.push_back(block.startPosition);
    EXPECT_EQ(block.generation, generation);
  });
  EXPECT_EQ(starts, std::vector<uint64_t>{0});

  // Never opened: the word is 0 and nothing restarts or runs.
  auto fresh = std::make_unique<BlockProcessor>(kParameterDefaults);
  fresh->Reset(kRate);
  Buffers b(2, 256, 2);
  fresh->Process(kParameterDefaults, mContext, b.mInPtr.data(), b.mOutPtr.data(), 256);
  EXPECT_EQ(fresh->Capture().mRunningPosition, 0u);
  EXPECT_EQ(fresh->Capture().mWriteCount.load(), 0u);
}

TEST(BlockProcessorConstruction, InitialState) {
  auto bp = std::make_unique<BlockProcessor>(kParameterDefaults);
  EXPECT_EQ(bp->Snapshot(), kParameterDefaults);
  EXPECT_EQ(bp->LoudnessResetRequest(), 0u);
  EXPECT_EQ(bp->LoudnessResetAcknowledge(), 0u);
  EXPECT_EQ(bp->PublishedLoudnessWord(), 0u);
  EXPECT_EQ(bp->Chain().mSampleRate, 48000.0);
  EXPECT_FALSE(bp->Chain().mPrepared);
  EXPECT_EQ(bp->Chain().mLimiterGain, 1.0);
  EXPECT_EQ(bp->Meter().SampleRate(), 0.0);
  EXPECT_EQ(bp->Capture().mGenerationWord.load(), 0u);
  EXPECT_EQ(bp->Capture().mLastSeenGeneration, 0u);
}

} // namespace
} // namespace kest::test
