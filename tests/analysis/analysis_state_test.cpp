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

CaptureBlock make_block(uint64_t start, double rate, uint32_t channels = 2, uint64_t generation = 1,
                        const RecordAt& at = silent) {
  CaptureBlock b{};
  for (uint32_t i = 0; i < kCaptureBlockFrames; ++i)
    b.records[i] = at(start + i);
  b.start_position = start;
  b.generation = generation;
  b.sample_rate = rate;
  b.channel_count = channels;
  return b;
}

// Feeds `count` consecutive blocks continuing the state's stream.
void feed(AnalysisState& s, int count, double rate, uint32_t channels = 2,
          const RecordAt& at = silent, uint64_t generation = 1) {
  for (int i = 0; i < count; ++i)
    s.ProcessBlock(make_block(s.next_position, rate, channels, generation, at));
}

// 120 * 128: one bucket per block.
constexpr double kBlockBucketRate = 15360.0;

TEST(AnalysisStateTest, BucketLengthAndRingSizeFollowTheRate) {
  struct Case {
    double rate;
    int32_t bucket;
    uint32_t ring;
  };
  const Case cases[] = {
      {48000.0, 400, 10112}, {44100.0, 368, 9644}, // round(367.5) = 368
      {96000.0, 800, 15872}, {179.0, 1, 4374},     {100.0, 1, 4364},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(AnalysisState::BucketLength(c.rate), c.bucket);
    EXPECT_EQ(AnalysisState::RingSize(c.rate), c.ring);

    AnalysisState s;
    s.ProcessBlock(make_block(1000, c.rate));
    EXPECT_EQ(s.sample_ring.size(), c.ring);
    EXPECT_EQ(s.restart_count, 1u);
    EXPECT_EQ(s.valid_samples, 128);
    EXPECT_EQ(s.next_position, 1128u);
    EXPECT_EQ(s.history_fill, 128 / c.bucket);
    EXPECT_EQ(s.bucket_fill, 128 % c.bucket);
    EXPECT_EQ(s.last_clip_section_change, 1000u);
    EXPECT_EQ(s.last_output_change, 1000u);
  }
}

TEST(AnalysisStateTest, UnusableRatesStillGiveARingAndBuckets) {
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(rate);
    AnalysisState s;
    feed(s, 3, rate);
    EXPECT_GE(s.sample_ring.size(), 4352u);
    EXPECT_LE(s.valid_samples, static_cast<int32_t>(s.sample_ring.size()));
  }
}

TEST(AnalysisStateTest, ValidSamplesStopAtTheRingSize) {
  AnalysisState s;
  feed(s, 100, 48000.0); // 12,800 frames into 10,112 records
  EXPECT_EQ(s.valid_samples, 10112);
  EXPECT_EQ(s.restart_count, 1u);
}

TEST(AnalysisStateTest, EveryHeaderMismatchRestartsTheStream) {
  struct Case {
    const char* what;
    uint64_t start_offset;
    double rate;
    uint32_t channels;
    uint64_t generation;
  };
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
    AnalysisState s;
    feed(s, 10, kBlockBucketRate);
    ASSERT_EQ(s.history_fill, 10);
    const uint64_t start = s.next_position + c.start_offset;
    s.ProcessBlock(make_block(start, c.rate, c.channels, c.generation));
    const bool restarted =
        c.start_offset != 0 || c.rate != kBlockBucketRate || c.channels != 2 || c.generation != 1;
    EXPECT_EQ(s.restart_count, restarted ? 2u : 1u);
    EXPECT_EQ(s.valid_samples, restarted ? 128 : 11 * 128);
    EXPECT_EQ(s.next_position, start + 128);
    if (restarted) {
      EXPECT_EQ(s.capture_generation, c.generation);
      EXPECT_EQ(s.channel_count, static_cast<int32_t>(c.channels));
      EXPECT_EQ(s.last_clip_section_change, start);
      EXPECT_EQ(s.last_output_change, start);
    }
  }
}

TEST(AnalysisStateTest, GapEmptiesTheHistoryAndStartsOverAt48k) {
  AnalysisState s;
  feed(s, 20, 48000.0); // 2560 frames: six buckets and 160 frames
  ASSERT_EQ(s.history_fill, 6);
  ASSERT_EQ(s.bucket_fill, 160);
  s.ProcessBlock(make_block(s.next_position + 128, 48000.0));
  EXPECT_EQ(s.history_fill, 0);
  EXPECT_EQ(s.history_write_index, 0);
  EXPECT_EQ(s.bucket_fill, 128);
  EXPECT_EQ(s.valid_samples, 128);
  EXPECT_EQ(s.sample_ring.size(), 10112u);
}

TEST(AnalysisStateTest, HistoryWrapsAfter720Buckets) {
  AnalysisState s;
  feed(s, 720, kBlockBucketRate);
  EXPECT_EQ(s.history_fill, 720);
  EXPECT_EQ(s.history_write_index, 0);
  EXPECT_EQ(s.history[0].end_position, 128u);
  EXPECT_EQ(s.history[719].end_position, 720u * 128u);

  feed(s, 1, kBlockBucketRate);
  EXPECT_EQ(s.history_fill, 720);
  EXPECT_EQ(s.history_write_index, 1);
  EXPECT_EQ(s.history[0].end_position, 721u * 128u); // the oldest was overwritten
  EXPECT_EQ(s.history[1].end_position, 2u * 128u);
}

TEST(AnalysisStateTest, BucketsHoldPeaksReductionsAndTheirPositions) {
  AnalysisState s;
  feed(s, 1, kBlockBucketRate, 2, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p == 10 ? -0.5f : 0.1f;
    r.post_clip[1] = p == 20 ? 0.75f : -0.2f;
    r.output[0] = p == 30 ? -0.25f : 0.0f;
    r.output[1] = p == 31 ? 0.3f : 0.0f;
    // Equal later values and NaNs must not move the positions.
    if (p == 40 || p == 41)
      r.limit_gr = 2.0f;
    if (p == 42)
      r.limit_gr = std::numeric_limits<float>::quiet_NaN();
    return r;
  });
  const HistoryEntry& e = s.history[0];
  EXPECT_EQ(e.input_peak, 0.5f);
  EXPECT_EQ(e.post_clip_peak, 0.75f);
  EXPECT_EQ(e.output_peak, 0.3f);
  EXPECT_EQ(e.limiter_reduction, 2.0f);
  EXPECT_EQ(e.limiter_reduction_position, 40u);
  // Nothing clipped: depth and position stay 0.
  EXPECT_EQ(e.clip_depth, 0.0f);
  EXPECT_EQ(e.clip_depth_position, 0u);
  EXPECT_EQ(e.end_position, 128u);
}

TEST(AnalysisStateTest, NaNSamplesNeverBecomeAPeak) {
  AnalysisState s;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  feed(s, 1, kBlockBucketRate, 2, [nan](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p == 0 ? nan : 0.25f;
    r.clip_depth = p == 5 ? nan : (p == 9 ? 1.5f : 0.0f);
    return r;
  });
  EXPECT_EQ(s.history[0].input_peak, 0.25f);
  EXPECT_EQ(s.history[0].clip_depth, 1.5f);
  EXPECT_EQ(s.history[0].clip_depth_position, 9u);
}

TEST(AnalysisStateTest, ChangeFlagsMoveTheirChangePositions) {
  AnalysisState s;
  feed(s, 1, 48000.0); // positions 0 .. 127, no flags
  feed(s, 1, 48000.0, 2, [](uint64_t p) {
    CaptureRecord r{};
    r.change_flags = p == 130 ? 3 : 0;
    return r;
  });
  EXPECT_EQ(s.last_clip_section_change, 130u);
  EXPECT_EQ(s.last_output_change, 130u);

  feed(s, 1, 48000.0, 2, [](uint64_t p) {
    CaptureRecord r{};
    r.change_flags = p == 300 ? 2 : 0;
    return r;
  });
  EXPECT_EQ(s.last_clip_section_change, 130u);
  EXPECT_EQ(s.last_output_change, 300u);
}

TEST(AnalysisStateTest, MonoBlocksNeverReadChannel1) {
  AnalysisState s;
  feed(s, 1, kBlockBucketRate, 1, [](uint64_t) {
    CaptureRecord r{};
    r.input[0] = 0.1f;
    r.post_clip[0] = 0.2f;
    r.output[0] = -0.3f;
    r.input[1] = r.post_clip[1] = r.output[1] = 9.0f;
    return r;
  });
  EXPECT_EQ(s.history[0].input_peak, 0.1f);
  EXPECT_EQ(s.history[0].post_clip_peak, 0.2f);
  EXPECT_EQ(s.history[0].output_peak, 0.3f);
  // The sample ring keeps the record as it came.
  EXPECT_EQ(s.sample_ring[5].input[1], 9.0f);
}

TEST(AnalysisStateTest, ChannelCountAboveTwoReadsOnlyTheTwoRecordedChannels) {
  AnalysisState s;
  feed(s, 1, kBlockBucketRate, 7, [](uint64_t) {
    CaptureRecord r{};
    r.input[1] = 0.5f;
    r.change_flags = 0;
    return r;
  });
  EXPECT_EQ(s.history[0].input_peak, 0.5f);
  EXPECT_EQ(s.history[0].output_peak, 0.0f);
}

TEST(AnalysisStateTest, SampleRingHoldsEachFrameAtItsPosition) {
  AnalysisState s;
  const auto at = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = static_cast<float>(p);
    return r;
  };
  s.ProcessBlock(make_block(10000, 48000.0, 2, 1, at));
  feed(s, 79, 48000.0, 2, at); // past one wrap of the 10,112 records
  const uint64_t newest = s.next_position - 1;
  for (uint64_t p : {newest, newest - 5000, s.next_position - s.valid_samples})
    EXPECT_EQ(s.sample_ring[p % s.sample_ring.size()].input[0], static_cast<float>(p));
}

TEST(AnalysisStateTest, ResetMakesTheNextBlockRestart) {
  AnalysisState s;
  feed(s, 10, kBlockBucketRate);
  s.Reset();
  EXPECT_EQ(s.restart_count, 2u);
  EXPECT_EQ(s.sample_rate, 0.0);
  EXPECT_EQ(s.valid_samples, 0);
  EXPECT_EQ(s.history_fill, 0);
  EXPECT_EQ(s.history_write_index, 0);
  EXPECT_EQ(s.bucket_fill, 0);

  // Same position, generation and channel count as before: the rate of 0 restarts.
  const uint64_t next = s.next_position;
  feed(s, 1, kBlockBucketRate);
  EXPECT_EQ(s.restart_count, 3u);
  EXPECT_EQ(s.sample_rate, kBlockBucketRate);
  EXPECT_EQ(s.last_output_change, next);
  EXPECT_EQ(s.valid_samples, 128);
  EXPECT_EQ(s.history_fill, 1);
}

TEST(AnalysisStateTest, AZeroHeaderOnAFreshStateRestartsInsteadOfDividingByZero) {
  AnalysisState s;
  s.ProcessBlock(make_block(0, 0.0, 0, 0));
  EXPECT_EQ(s.restart_count, 1u);
  EXPECT_EQ(s.sample_ring.size(), 4352u);
  EXPECT_EQ(s.history_fill, 128); // bucket length 1
}

TEST(AnalysisStateTest, SnapshotIsAFullCopyThatStaysWhileLiveMovesOn) {
  AnalysisState live;
  const auto at = [](uint64_t p) {
    CaptureRecord r{};
    r.output[0] = static_cast<float>(p % 97) / 100.0f;
    r.clip_depth = static_cast<float>(p % 13);
    return r;
  };
  feed(live, 30, 48000.0, 2, at);
  AnalysisState held;
  held.SnapshotOf(live);

  EXPECT_EQ(held.sample_ring.size(), live.sample_ring.size());
  EXPECT_EQ(0, std::memcmp(held.sample_ring.data(), live.sample_ring.data(),
                           live.sample_ring.size() * sizeof(CaptureRecord)));
  EXPECT_EQ(0, std::memcmp(held.history.data(), live.history.data(), sizeof(live.history)));
  EXPECT_EQ(held.next_position, live.next_position);
  EXPECT_EQ(held.valid_samples, live.valid_samples);
  EXPECT_EQ(held.bucket_fill, live.bucket_fill);
  EXPECT_EQ(held.current_bucket.clip_depth, live.current_bucket.clip_depth);
  EXPECT_EQ(held.restart_count, live.restart_count);

  const uint64_t held_next = held.next_position;
  feed(live, 5, 48000.0, 2, at);
  EXPECT_EQ(held.next_position, held_next);
  EXPECT_NE(live.next_position, held_next);
}

// 30720 Hz: buckets of 256 frames, a quarter second is 7680 frames.
class RecentTest : public ::testing::Test {
protected:
  static constexpr double kRate = 30720.0;
  AnalysisState s;

  // A record with `value` on every stage and both reductions at block `index`.
  static RecordAt marked(int index, float value) {
    return [index, value](uint64_t p) {
      CaptureRecord r{};
      if (p == static_cast<uint64_t>(index) * 128 + 3) {
        r.input[0] = value;
        r.post_clip[1] = -value;
        r.output[0] = value;
        r.clip_depth = value;
        r.limit_gr = 2 * value;
      }
      return r;
    };
  }
};

TEST_F(RecentTest, EmptyHistoryGivesTheCurrentBucket) {
  feed(s, 1, kRate, 2, marked(0, 0.5f));
  ASSERT_EQ(s.history_fill, 0);
  EXPECT_EQ(s.RecentPeaks(), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(s.RecentReduction(0), 0.5f);
  EXPECT_EQ(s.RecentReduction(1), 1.0f);
}

TEST_F(RecentTest, OnlyBucketsEndingWithinAQuarterSecondCount) {
  // 121 blocks: next position 15,488 with 128 frames in the current bucket.
  // The bucket of blocks 58/59 ends at 7680, age 7808: too old.
  // The bucket of blocks 60/61 ends at 7936, age 7552: recent.
  for (int b = 0; b < 121; ++b) {
    const float v = b == 58 ? 0.9f : (b == 60 ? 0.4f : 0.0f);
    feed(s, 1, kRate, 2, marked(b, v));
  }
  ASSERT_EQ(s.next_position, 15488u);
  EXPECT_EQ(s.RecentPeaks(), (std::array<float, 3>{0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(s.RecentReduction(0), 0.4f);
  EXPECT_EQ(s.RecentReduction(1), 0.8f);
}

TEST_F(RecentTest, TheWalkStopsAtTheFirstOldEntryAcrossTheWrap) {
  // 1500 blocks = 750 buckets: the history has wrapped.
  for (int b = 0; b < 1500; ++b)
    feed(s, 1, kRate, 2, marked(b, b == 1490 ? 0.7f : (b == 1400 ? 0.95f : 0.0f)));
  ASSERT_EQ(s.history_fill, 720);
  EXPECT_EQ(s.RecentPeaks()[2], 0.7f);
  EXPECT_EQ(s.RecentReduction(1), 1.4f);
}

} // namespace
} // namespace kest
