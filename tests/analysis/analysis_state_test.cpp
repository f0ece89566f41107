/*
 * Drives AnalysisState with synthetic capture blocks and checks the fields it leaves behind: the
 * sample ring, the bucket history, the restart bookkeeping, snapshots and the recent-peak queries.
 * MakeBlock fills a block from a function of the absolute frame position, and feed appends such
 * blocks at the state's next position so the stream stays continuous. Tests that want a restart
 * call ProcessBlock directly with a differing header. Many tests use a rate at which one block
 * fills exactly one bucket, so history entries can be counted in blocks.
 */
#include "analysis/analysis_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kest {
namespace {

using RecordAt = std::function<CaptureRecord(uint64_t position)>;

CaptureRecord silent(uint64_t) {
  return CaptureRecord{};
}

// The record function gets the absolute position, start + i, not the index in the block. A test
// can so mark a single frame of a long stream, for example position 130, which is frame 2 of the
// second block.
CaptureBlock MakeBlock(uint64_t start, double rate, uint32_t channels = 2, uint64_t generation = 1,
                       const RecordAt& at = silent) {
  CaptureBlock b{};
  for (uint32_t i = 0; i < kCaptureBlockFrames; ++i)
    b.records[i] = at(start + i);
  b.startPosition = start;
  b.generation = generation;
  b.sampleRate = rate;
  b.channelCount = channels;
  return b;
}

// Feeds `count` consecutive blocks continuing the state's stream.
void feed(AnalysisState& s, int count, double rate, uint32_t channels = 2,
          const RecordAt& at = silent, uint64_t generation = 1) {
  // mNextPosition is read again for each block because ProcessBlock advances it; a start computed
  // once would look like a jump in the stream and cause restarts.
  for (int i = 0; i < count; ++i)
    s.ProcessBlock(MakeBlock(s.mNextPosition, rate, channels, generation, at));
}

// 120 * 128: one bucket per block.
constexpr double kBlockBucketRate = 15360.0;

TEST(AnalysisStateTest, BucketLengthAndRingSizeFollowTheRate) {
  struct Case {
    double rate;
    int32_t bucket;
    uint32_t ring;
  };
  // A bucket is 1/120 s, rounded but at least one frame: 179 / 120 = 1.49 gives 1, and 100 / 120 =
  // 0.83 also gives 1. The ring holds 4352 records plus 120 ms rounded up: 48000 * 0.12 + 4352 =
  // 10112, and for 179 Hz 21.48 becomes 22, giving 4374.
  const Case cases[] = {
      {48000.0, 400, 10112}, {44100.0, 368, 9644}, // round(367.5) = 368
      {96000.0, 800, 15872}, {179.0, 1, 4374},     {100.0, 1, 4364},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(AnalysisState::BucketLength(c.rate), c.bucket);
    EXPECT_EQ(AnalysisState::RingSize(c.rate), c.ring);

    AnalysisState s;
    // Starting at 1000 instead of 0 shows that the first block restarts the stream and that both
    // change positions take the block's start.
    s.ProcessBlock(MakeBlock(1000, c.rate));
    EXPECT_EQ(s.mSampleRing.size(), c.ring);
    EXPECT_EQ(s.mRestartCount, 1u);
    EXPECT_EQ(s.mValidSamples, 128);
    EXPECT_EQ(s.mNextPosition, 1128u);
    // At 48 kHz no bucket closes and 128 frames stay pending; at 100 Hz each frame closes a
    // bucket, giving 128 entries.
    EXPECT_EQ(s.mHistoryFill, 128 / c.bucket);
    EXPECT_EQ(s.mBucketFill, 128 % c.bucket);
    EXPECT_EQ(s.mLastClipSectionChange, 1000u);
    EXPECT_EQ(s.mLastOutputChange, 1000u);
  }
}

TEST(AnalysisStateTest, UnusableRatesStillGiveARingAndBuckets) {
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(rate);
    AnalysisState s;
    feed(s, 3, rate);
    // 4352 is the part of the ring that does not depend on the rate, so it is the least size even
    // when the rate gives no usable look-back.
    EXPECT_GE(s.mSampleRing.size(), 4352u);
    EXPECT_LE(s.mValidSamples, static_cast<int32_t>(s.mSampleRing.size()));
  }
}

TEST(AnalysisStateTest, ValidSamplesStopAtTheRingSize) {
  AnalysisState s;
  feed(s, 100, 48000.0); // 12,800 frames into 10,112 records
  EXPECT_EQ(s.mValidSamples, 10112);
  EXPECT_EQ(s.mRestartCount, 1u);
}

TEST(AnalysisStateTest, EveryHeaderMismatchRestartsTheStream) {
  struct Case {
    const char* what;
    uint64_t startOffset;
    double rate;
    uint32_t channels;
    uint64_t generation;
  };
  // The first row is the control that must not restart. The others each change one header field,
  // so a failure names the comparison that was missed.
  const Case cases[] = {
      {"continuous", 0, kBlockBucketRate, 2, 1},
      {"gap of 128 frames", 128, kBlockBucketRate, 2, 1},
      {"rate", 0, 48000.0, 2, 1},
      {"NaN rate", 0, std::numeric_limits<double>::quiet_NaN(), 2, 1},
      {"channel count", 0, kBlockBucketRate, 1, 1},
      {"generation", 0, kBlockBucketRate, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case keeps the restart counts independent: the first block accounts
    // for 1, a mismatch makes it 2.
    AnalysisState s;
    feed(s, 10, kBlockBucketRate);
    ASSERT_EQ(s.mHistoryFill, 10);
    const uint64_t start = s.mNextPosition + c.startOffset;
    s.ProcessBlock(MakeBlock(start, c.rate, c.channels, c.generation));
    // NaN compares unequal to the block rate, so the NaN row counts as restarted here without a
    // special case.
    const bool restarted =
        c.startOffset != 0 || c.rate != kBlockBucketRate || c.channels != 2 || c.generation != 1;
    EXPECT_EQ(s.mRestartCount, restarted ? 2u : 1u);
    EXPECT_EQ(s.mValidSamples, restarted ? 128 : 11 * 128);
    EXPECT_EQ(s.mNextPosition, start + 128);
    if (restarted) {
      EXPECT_EQ(s.mCaptureGeneration, c.generation);
      EXPECT_EQ(s.mChannelCount, static_cast<int32_t>(c.channels));
      EXPECT_EQ(s.mLastClipSectionChange, start);
      EXPECT_EQ(s.mLastOutputChange, start);
    }
  }
}

TEST(AnalysisStateTest, GapEmptiesTheHistoryAndStartsOverAt48k) {
  AnalysisState s;
  feed(s, 20, 48000.0); // 2560 frames: six buckets and 160 frames
  ASSERT_EQ(s.mHistoryFill, 6);
  ASSERT_EQ(s.mBucketFill, 160);
  // Skips one block's worth of frames. The 160 pending frames must be dropped with the history: a
  // bucket carried over the gap would show 288 instead of 128.
  s.ProcessBlock(MakeBlock(s.mNextPosition + 128, 48000.0));
  EXPECT_EQ(s.mHistoryFill, 0);
  EXPECT_EQ(s.mHistoryWriteIndex, 0);
  EXPECT_EQ(s.mBucketFill, 128);
  EXPECT_EQ(s.mValidSamples, 128);
  EXPECT_EQ(s.mSampleRing.size(), 10112u);
}

TEST(AnalysisStateTest, HistoryWrapsAfter720Buckets) {
  AnalysisState s;
  // 720 buckets at 120 per second are six seconds of history, which brings the write index back to
  // 0.
  feed(s, 720, kBlockBucketRate);
  EXPECT_EQ(s.mHistoryFill, 720);
  EXPECT_EQ(s.mHistoryWriteIndex, 0);
  EXPECT_EQ(s.mHistory[0].endPosition, 128u);
  EXPECT_EQ(s.mHistory[719].endPosition, 720u * 128u);

  feed(s, 1, kBlockBucketRate);
  EXPECT_EQ(s.mHistoryFill, 720);
  EXPECT_EQ(s.mHistoryWriteIndex, 1);
  EXPECT_EQ(s.mHistory[0].endPosition, 721u * 128u); // the oldest was overwritten
  EXPECT_EQ(s.mHistory[1].endPosition, 2u * 128u);
}

TEST(AnalysisStateTest, BucketsHoldPeaksReductionsAndTheirPositions) {
  AnalysisState s;
  // Peaks are absolute values taken over both channels, so -0.5 is stored as 0.5 and the output
  // peak is the larger of 0.25 and 0.3. Each peak sits at its own frame and partly in channel 1,
  // so reading the wrong stage or channel shows.
  feed(s, 1, kBlockBucketRate, 2, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p == 10 ? -0.5f : 0.1f;
    r.postClip[1] = p == 20 ? 0.75f : -0.2f;
    r.output[0] = p == 30 ? -0.25f : 0.0f;
    r.output[1] = p == 31 ? 0.3f : 0.0f;
    // Equal later values and NaNs must not move the positions.
    if (p == 40 || p == 41)
      r.limitGr = 2.0f;
    if (p == 42)
      r.limitGr = std::numeric_limits<float>::quiet_NaN();
    return r;
  });
  const HistoryEntry& e = s.mHistory[0];
  EXPECT_EQ(e.inputPeak, 0.5f);
  EXPECT_EQ(e.postClipPeak, 0.75f);
  EXPECT_EQ(e.outputPeak, 0.3f);
  EXPECT_EQ(e.limiterReduction, 2.0f);
  EXPECT_EQ(e.limiterReductionPosition, 40u);
  // Nothing clipped: depth and position stay 0.
  EXPECT_EQ(e.clipDepth, 0.0f);
  EXPECT_EQ(e.clipDepthPosition, 0u);
  EXPECT_EQ(e.endPosition, 128u);
}

TEST(AnalysisStateTest, NaNSamplesNeverBecomeAPeak) {
  AnalysisState s;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaNs come before the real maxima on purpose. Once a NaN became the running maximum, later
  // comparisons with it would be false and 0.25 and 1.5 would never be stored.
  feed(s, 1, kBlockBucketRate, 2, [nan](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p == 0 ? nan : 0.25f;
    r.clipDepth = p == 5 ? nan : (p == 9 ? 1.5f : 0.0f);
    return r;
  });
  EXPECT_EQ(s.mHistory[0].inputPeak, 0.25f);
  EXPECT_EQ(s.mHistory[0].clipDepth, 1.5f);
  EXPECT_EQ(s.mHistory[0].clipDepthPosition, 9u);
}

TEST(AnalysisStateTest, ChangeFlagsMoveTheirChangePositions) {
  AnalysisState s;
  feed(s, 1, 48000.0); // positions 0 .. 127, no flags
  feed(s, 1, 48000.0, 2, [](uint64_t p) {
    CaptureRecord r{};
    // Flag value 3 moves both change positions, while 2, used in the next block, moves the
    // output's alone. The position stored is that of the flagged frame, not the start of its
    // block.
    r.changeFlags = p == 130 ? 3 : 0;
    return r;
  });
  EXPECT_EQ(s.mLastClipSectionChange, 130u);
  EXPECT_EQ(s.mLastOutputChange, 130u);

  feed(s, 1, 48000.0, 2, [](uint64_t p) {
    CaptureRecord r{};
    r.changeFlags = p == 300 ? 2 : 0;
    return r;
  });
  EXPECT_EQ(s.mLastClipSectionChange, 130u);
  EXPECT_EQ(s.mLastOutputChange, 300u);
}

TEST(AnalysisStateTest, MonoBlocksNeverReadChannel1) {
  AnalysisState s;
  feed(s, 1, kBlockBucketRate, 1, [](uint64_t) {
    CaptureRecord r{};
    r.input[0] = 0.1f;
    r.postClip[0] = 0.2f;
    r.output[0] = -0.3f;
    // Channel 1 is far louder than channel 0, so reading it even once would turn a peak into 9.
    r.input[1] = r.postClip[1] = r.output[1] = 9.0f;
    return r;
  });
  EXPECT_EQ(s.mHistory[0].inputPeak, 0.1f);
  EXPECT_EQ(s.mHistory[0].postClipPeak, 0.2f);
  EXPECT_EQ(s.mHistory[0].outputPeak, 0.3f);
  // The sample ring keeps the record as it came.
  EXPECT_EQ(s.mSampleRing[5].input[1], 9.0f);
}

TEST(AnalysisStateTest, ChannelCountAboveTwoReadsOnlyTheTwoRecordedChannels) {
  AnalysisState s;
  // A count of 7 must not lead the channel loop past the two recorded channels. The signal is in
  // channel 1, so treating the unusual count as mono would fail too.
  feed(s, 1, kBlockBucketRate, 7, [](uint64_t) {
    CaptureRecord r{};
    r.input[1] = 0.5f;
    r.changeFlags = 0;
    return r;
  });
  EXPECT_EQ(s.mHistory[0].inputPeak, 0.5f);
  EXPECT_EQ(s.mHistory[0].outputPeak, 0.0f);
}

TEST(AnalysisStateTest, SampleRingHoldsEachFrameAtItsPosition) {
  AnalysisState s;
  const auto at = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = static_cast<float>(p);
    return r;
  };
  // Starting at 10000 tells a slot chosen by position modulo the ring size from one chosen by
  // counting frames. The 80 blocks end at 20240, so the oldest record kept is 20240 - 10112 =
  // 10128. Floats hold integers of this size exactly, so equality is fine.
  s.ProcessBlock(MakeBlock(10000, 48000.0, 2, 1, at));
  feed(s, 79, 48000.0, 2, at); // past one wrap of the 10,112 records
  const uint64_t newest = s.mNextPosition - 1;
  for (uint64_t p : {newest, newest - 5000, s.mNextPosition - s.mValidSamples})
    EXPECT_EQ(s.mSampleRing[p % s.mSampleRing.size()].input[0], static_cast<float>(p));
}

TEST(AnalysisStateTest, ResetMakesTheNextBlockRestart) {
  AnalysisState s;
  feed(s, 10, kBlockBucketRate);
  s.Reset();
  // Reset counts as a restart itself, after the one caused by the first block.
  EXPECT_EQ(s.mRestartCount, 2u);
  EXPECT_EQ(s.mSampleRate, 0.0);
  EXPECT_EQ(s.mValidSamples, 0);
  EXPECT_EQ(s.mHistoryFill, 0);
  EXPECT_EQ(s.mHistoryWriteIndex, 0);
  EXPECT_EQ(s.mBucketFill, 0);

  // Same position, generation and channel count as before: the rate of 0 restarts.
  const uint64_t next = s.mNextPosition;
  feed(s, 1, kBlockBucketRate);
  EXPECT_EQ(s.mRestartCount, 3u);
  EXPECT_EQ(s.mSampleRate, kBlockBucketRate);
  EXPECT_EQ(s.mLastOutputChange, next);
  EXPECT_EQ(s.mValidSamples, 128);
  EXPECT_EQ(s.mHistoryFill, 1);
}

TEST(AnalysisStateTest, AZeroHeaderOnAFreshStateRestartsInsteadOfDividingByZero) {
  AnalysisState s;
  // A rate of 0 adds no look-back to the ring, and the bucket length falls back to 1, so the 128
  // frames close 128 buckets.
  s.ProcessBlock(MakeBlock(0, 0.0, 0, 0));
  EXPECT_EQ(s.mRestartCount, 1u);
  EXPECT_EQ(s.mSampleRing.size(), 4352u);
  EXPECT_EQ(s.mHistoryFill, 128); // bucket length 1
}

TEST(AnalysisStateTest, SnapshotIsAFullCopyThatStaysWhileLiveMovesOn) {
  AnalysisState live;
  const auto at = [](uint64_t p) {
    CaptureRecord r{};
    r.output[0] = static_cast<float>(p % 97) / 100.0f;
    r.clipDepth = static_cast<float>(p % 13);
    return r;
  };
  // 30 blocks are 3840 frames, nine buckets of 400 and 240 frames over, so the snapshot must also
  // carry a partly filled bucket. The periods 97 and 13 do not divide the block length, so
  // neighbouring blocks differ.
  feed(live, 30, 48000.0, 2, at);
  AnalysisState held;
  held.SnapshotOf(live);

  EXPECT_EQ(held.mSampleRing.size(), live.mSampleRing.size());
  EXPECT_EQ(0, std::memcmp(held.mSampleRing.data(), live.mSampleRing.data(),
                           live.mSampleRing.size() * sizeof(CaptureRecord)));
  EXPECT_EQ(0, std::memcmp(held.mHistory.data(), live.mHistory.data(), sizeof(live.mHistory)));
  EXPECT_EQ(held.mNextPosition, live.mNextPosition);
  EXPECT_EQ(held.mValidSamples, live.mValidSamples);
  EXPECT_EQ(held.mBucketFill, live.mBucketFill);
  EXPECT_EQ(held.mCurrentBucket.clipDepth, live.mCurrentBucket.clipDepth);
  EXPECT_EQ(held.mRestartCount, live.mRestartCount);

  const uint64_t held_next = held.mNextPosition;
  feed(live, 5, 48000.0, 2, at);
  EXPECT_EQ(held.mNextPosition, held_next);
  EXPECT_NE(live.mNextPosition, held_next);
}

// 30720 Hz: buckets of 256 frames, a quarter second is 7680 frames.
class RecentTest : public ::testing::Test {
protected:
  static constexpr double kRate = 30720.0;
  AnalysisState mS;

  // A record with `value` on every stage and both reductions at block `index`.
  static RecordAt marked(int index, float value) {
    // Captures by value because the returned function outlives this call. The limiter reduction is
    // twice the clip depth, so mixing up the two reductions changes the result.
    return [index, value](uint64_t p) {
      CaptureRecord r{};
      if (p == static_cast<uint64_t>(index) * 128 + 3) {
        r.input[0] = value;
        r.postClip[1] = -value;
        r.output[0] = value;
        r.clipDepth = value;
        r.limitGr = 2 * value;
      }
      return r;
    };
  }
};

TEST_F(RecentTest, EmptyHistoryGivesTheCurrentBucket) {
  // One block is half a bucket, so nothing has reached the history and the values can come only
  // from the bucket still being filled.
  feed(mS, 1, kRate, 2, marked(0, 0.5f));
  ASSERT_EQ(mS.mHistoryFill, 0);
  EXPECT_EQ(mS.RecentPeaks(), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(mS.RecentReduction(0), 0.5f);
  EXPECT_EQ(mS.RecentReduction(1), 1.0f);
}

TEST_F(RecentTest, OnlyBucketsEndingWithinAQuarterSecondCount) {
  // 121 blocks: next position 15,488 with 128 frames in the current bucket.
  // The bucket of blocks 58/59 ends at 7680, age 7808: too old.
  // The bucket of blocks 60/61 ends at 7936, age 7552: recent.
  for (int b = 0; b < 121; ++b) {
    // The older mark is the larger, so counting its bucket by mistake would give 0.9 instead of
    // 0.4.
    const float v = b == 58 ? 0.9f : (b == 60 ? 0.4f : 0.0f);
    feed(mS, 1, kRate, 2, marked(b, v));
  }
  ASSERT_EQ(mS.mNextPosition, 15488u);
  EXPECT_EQ(mS.RecentPeaks(), (std::array<float, 3>{0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(mS.RecentReduction(0), 0.4f);
  EXPECT_EQ(mS.RecentReduction(1), 0.8f);
}

TEST_F(RecentTest, TheWalkStopsAtTheFirstOldEntryAcrossTheWrap) {
  // 1500 blocks = 750 buckets: the history has wrapped.
  for (int b = 0; b < 1500; ++b)
    feed(mS, 1, kRate, 2, marked(b, b == 1490 ? 0.7f : (b == 1400 ? 0.95f : 0.0f)));
  ASSERT_EQ(mS.mHistoryFill, 720);
  EXPECT_EQ(mS.RecentPeaks()[2], 0.7f);
  EXPECT_EQ(mS.RecentReduction(1), 1.4f);
}

} // namespace
} // namespace kest
