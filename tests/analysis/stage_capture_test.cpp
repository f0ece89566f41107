#include "analysis/stage_capture.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kest {
namespace {

constexpr uint32_t N = kCaptureBlockFrames;

// Feeds the capture the way the block processor does, with frames whose
// samples encode a running test value, so every record tells which frame it
// came from.
class StageCaptureTest : public ::testing::Test {
protected:
  // About 1.2 MB: on the heap, as in the plug-in object.
  std::unique_ptr<StageCapture> mCapture = std::make_unique<StageCapture>();
  double mNextValue = 1; // value of the next frame fed, counted whether captured or not

  static StageFrame Frame(double v, uint32_t n = 2) {
    StageFrame f{};
    for (uint32_t c = 0; c < n; ++c) {
      const double sign = c == 0 ? 1 : -1;
      f[kInput0 + c] = sign * v;
      f[kPostClip0 + c] = sign * (v + 0.25);
      f[kOutput0 + c] = sign * (v + 0.5);
    }
    f[kClipDepth] = 0.125;
    f[kLimitGR] = 0.375;
    return f;
  }

  // One processed block: the capture gate once, then every frame, with the
  // change mask on the first.
  void Process(uint32_t frames, uint8_t mask = 0, uint32_t n = 2, double rate = 48000) {
    const bool on = StageCapture::Wants(mCapture->SyncGeneration());
    for (uint32_t i = 0; i < frames; ++i) {
      const StageFrame f = Frame(mNextValue++, n);
      if (on)
        mCapture->AddFrame(f, n, rate, i == 0 ? mask : 0);
    }
  }

  std::vector<CaptureBlock> DrainAll() {
    std::vector<CaptureBlock> out;
    mCapture->Drain([&](const CaptureBlock& b) { out.push_back(b); });
    return out;
  }

  // Every record of `b` came from consecutive frames starting at test value v.
  static void ExpectFramesFrom(const CaptureBlock& b, double v) {
    for (uint32_t i = 0; i < N; ++i) {
      ASSERT_EQ(b.records[i].input[0], float(v + i)) << "record " << i;
      ASSERT_EQ(b.records[i].output[1], float(-(v + i + 0.5))) << "record " << i;
    }
  }
};

TEST_F(StageCaptureTest, ClosedEditorCapturesNothing) {
  Process(1000);
  EXPECT_EQ(mCapture->mWriteCount.load(), 0u);
  EXPECT_FALSE(mCapture->Drain([](const CaptureBlock&) { ADD_FAILURE(); }));

  mCapture->EditorOpened();
  Process(300); // two whole blocks and a part
  mCapture->EditorClosed();
  Process(1000);
  EXPECT_EQ(mCapture->mWriteCount.load(), 2u);
}

TEST(StageCaptureGeneration, OpenMakesOddCloseMakesEvenAlwaysNew) {
  auto capture = std::make_unique<StageCapture>();
  struct Step {
    bool open;
    uint64_t word;
  };
  // Opening twice or closing twice in a row still yields a new word.
  const Step steps[] = {{true, 3},   {false, 4},  {true, 7}, {true, 9},
                        {false, 10}, {false, 12}, {true, 15}};
  for (const Step& s : steps) {
    s.open ? capture->EditorOpened() : capture->EditorClosed();
    EXPECT_EQ(capture->mGenerationWord.load(), s.word);
    EXPECT_EQ(StageCapture::Wants(s.word), s.open);
  }
}

TEST_F(StageCaptureTest, FirstBlockAfterOpeningStartsAtZeroWithNewGeneration) {
  mCapture->EditorOpened();
  Process(300);
  ASSERT_EQ(DrainAll().size(), 2u);
  mCapture->EditorClosed();
  Process(500);
  mCapture->EditorOpened();
  const double first = mNextValue;
  Process(N);

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].startPosition, 0u);
  EXPECT_EQ(blocks[0].generation, 7u);
  ExpectFramesFrom(blocks[0], first);
}

// A reopening in the middle of a block abandons it: it is never published and
// the next block takes its slot.
TEST_F(StageCaptureTest, RestartAbandonsTheUnfinishedBlock) {
  mCapture->EditorOpened();
  Process(50);
  mCapture->EditorClosed();
  mCapture->EditorOpened();
  const double first = mNextValue;
  Process(N);

  EXPECT_EQ(mCapture->mWriteCount.load(), 1u);
  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].startPosition, 0u);
  EXPECT_EQ(blocks[0].generation, 7u);
  ExpectFramesFrom(blocks[0], first);
}

TEST_F(StageCaptureTest, ResetRestartsTheStreamUnderTheSameGeneration) {
  mCapture->EditorOpened();
  Process(200);
  mCapture->Reset();
  const double first = mNextValue;
  Process(N);

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].startPosition, 0u);
  EXPECT_EQ(blocks[1].generation, 3u);
  ExpectFramesFrom(blocks[1], first);
}

TEST_F(StageCaptureTest, FullRingDropsWholeBlocksAndPositionJumpsPastThem) {
  mCapture->EditorOpened();
  for (int i = 0; i < 64; ++i)
    Process(4 * N, 0); // 256 blocks: the ring is full
  EXPECT_EQ(mCapture->mWriteCount.load(), kCaptureRingBlocks);
  Process(3 * N + N / 2); // three blocks and half of a fourth, all dropped
  EXPECT_EQ(mCapture->mWriteCount.load(), kCaptureRingBlocks);

  std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), kCaptureRingBlocks);
  for (uint32_t k = 0; k < kCaptureRingBlocks; ++k)
    ASSERT_EQ(blocks[k].startPosition, uint64_t{k} * N);
  ExpectFramesFrom(blocks.back(), 1 + 255.0 * N);

  // The ring has room again, but the half block that started while it was
  // full stays dropped: nothing half-written is ever published.
  Process(N / 2);
  EXPECT_EQ(mCapture->mWriteCount.load(), kCaptureRingBlocks);
  EXPECT_TRUE(DrainAll().empty());

  const double first = mNextValue;
  Process(N);
  blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].startPosition, 260u * N);
  ExpectFramesFrom(blocks[0], first);
}

TEST_F(StageCaptureTest, StaleGenerationsAreConsumedWithoutAnalysis) {
  mCapture->EditorOpened();
  Process(5 * N);
  mCapture->EditorClosed();
  // Draining while closed analyses nothing but still frees the ring.
  EXPECT_FALSE(mCapture->Drain([](const CaptureBlock&) { ADD_FAILURE(); }));
  EXPECT_EQ(mCapture->mReadCount.load(), 5u);

  mCapture->EditorOpened();
  Process(3 * N);
  mCapture->EditorClosed();
  mCapture->EditorOpened();
  Process(2 * N);

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 2u);
  for (const CaptureBlock& b : blocks)
    EXPECT_EQ(b.generation, 11u);
  EXPECT_EQ(blocks[0].startPosition, 0u);
  EXPECT_EQ(blocks[1].startPosition, N);
  EXPECT_EQ(mCapture->mReadCount.load(), mCapture->mWriteCount.load());
}

// The counters are free-running: crossing 2^32 changes neither the order of
// the blocks nor when the ring counts as full.
TEST_F(StageCaptureTest, CountersWrapAround) {
  const uint32_t start = 0u - N; // 2^32 - 128: slot 128
  mCapture->mWriteCount.store(start);
  mCapture->mReadCount.store(start);
  mCapture->EditorOpened();
  Process((kCaptureRingBlocks + 1) * N);
  EXPECT_EQ(mCapture->mWriteCount.load(), start + kCaptureRingBlocks);

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), kCaptureRingBlocks);
  for (uint32_t k = 0; k < kCaptureRingBlocks; ++k) {
    ASSERT_EQ(blocks[k].startPosition, uint64_t{k} * N);
    ASSERT_EQ(blocks[k].records[0].input[0], float(1 + k * N));
  }
  EXPECT_EQ(mCapture->mReadCount.load(), start + kCaptureRingBlocks);
}

struct PackCase {
  double in;
  float out; // NaN: expect NaN
};

class StageCapturePacking : public StageCaptureTest,
                            public ::testing::WithParamInterface<PackCase> {};

TEST_P(StageCapturePacking, SamplesClampedToFiniteFloatNaNKept) {
  const PackCase c = GetParam();
  mCapture->EditorOpened();
  mCapture->SyncGeneration();
  StageFrame f;
  f.fill(c.in);
  for (uint32_t i = 0; i < N; ++i)
    mCapture->AddFrame(f, 2, 48000, 0);
  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 1u);
  const CaptureRecord& r = blocks[0].records[N - 1];
  for (float v : {r.input[0], r.input[1], r.postClip[0], r.postClip[1], r.output[0], r.output[1]}) {
    if (std::isnan(c.out))
      EXPECT_TRUE(std::isnan(v)) << c.in;
    else
      EXPECT_EQ(v, c.out) << c.in;
  }
}

constexpr float kMax = std::numeric_limits<float>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Values, StageCapturePacking,
                         ::testing::Values(PackCase{0.1, 0.1f}, PackCase{-0.7, -0.7f},
                                           PackCase{0.0, 0.0f}, PackCase{kInf, kMax},
                                           PackCase{-kInf, -kMax}, PackCase{1e300, kMax},
                                           PackCase{-1e300, -kMax}, PackCase{double(kMax), kMax},
                                           PackCase{std::numeric_limits<double>::quiet_NaN(),
                                                    std::numeric_limits<float>::quiet_NaN()}));

// Clip depth and reduction are converted as they come, without the clamp.
TEST_F(StageCaptureTest, DepthAndReductionConvertedUnclamped) {
  mCapture->EditorOpened();
  mCapture->SyncGeneration();
  StageFrame f{};
  f[kClipDepth] = 2.1;
  f[kLimitGR] = kInf;
  for (uint32_t i = 0; i < N; ++i)
    mCapture->AddFrame(f, 2, 48000, 0);
  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].records[0].clipDepth, 2.1f);
  EXPECT_EQ(blocks[0].records[0].limitGr, std::numeric_limits<float>::infinity());
}

TEST_F(StageCaptureTest, HeaderCarriesChannelCountAndRateOfFirstFrame) {
  mCapture->EditorOpened();
  Process(N / 2, 0, 1, 44100); // mono
  Process(N / 2, 0, 2, 96000); // same capture block, different width and rate
  Process(N, 0, 0, 48000);     // no connected output

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].channelCount, 1u);
  EXPECT_EQ(blocks[0].sampleRate, 44100.0);
  for (uint32_t i = 0; i < N / 2; ++i) {
    const CaptureRecord& r = blocks[0].records[i];
    ASSERT_EQ(r.input[1], 0.0f);
    ASSERT_EQ(r.postClip[1], 0.0f);
    ASSERT_EQ(r.output[1], 0.0f);
  }
  EXPECT_EQ(blocks[1].channelCount, 0u);
  EXPECT_EQ(blocks[1].sampleRate, 48000.0);
}

// Processed blocks and capture blocks do not line up: the mask lands on the
// record of each processed block's first frame, wherever that falls.
TEST_F(StageCaptureTest, ChangeFlagsOnlyOnFirstFrameOfProcessedBlock) {
  const uint8_t masks[] = {0, 3, 0, 2, 3, 3, 0, 2, 0, 0};
  constexpr uint32_t frames = 100;
  mCapture->EditorOpened();
  for (uint8_t m : masks)
    Process(frames, m);

  const std::vector<CaptureBlock> blocks = DrainAll();
  ASSERT_EQ(blocks.size(), std::size(masks) * frames / N);
  for (const CaptureBlock& b : blocks)
    for (uint32_t i = 0; i < N; ++i) {
      const uint64_t p = b.startPosition + i;
      const uint8_t expected = p % frames == 0 ? masks[p / frames] : 0;
      ASSERT_EQ(b.records[i].changeFlags, expected) << "position " << p;
    }
}

} // namespace
} // namespace kest
