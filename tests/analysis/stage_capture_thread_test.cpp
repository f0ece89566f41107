// The capture ring between a real audio-like producer thread and an
// editor-like consumer thread. Runs under ThreadSanitizer as well: a slot
// rewritten while the consumer reads it shows up there as a race, and here as
// a block whose records do not match its header.
#include "analysis/stage_capture.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace kest {
namespace {

constexpr uint32_t N = kCaptureBlockFrames;
constexpr int kProcessedBlocks = 15000; // at most 300 frames each: positions stay exact in a float
// Each consumer step lets the producer run this many processed blocks past
// where it stands, so the two interleave by count rather than by the
// scheduler's whim; a consumer that pauses for many steps lets the producer
// run far ahead.
constexpr uint64_t kBlocksPerStep = 4;

// Everything in a frame is a function of where it sits: its stream position,
// the producer's restart count (epoch) and the generation. The limiter field
// marks the first frame of a processed block and repeats its change mask.
StageFrame Pattern(uint64_t pos, uint64_t epoch, uint64_t generation, int first_mask) {
  const double p = double(pos);
  return {p,
          -p,
          double(epoch),
          double(generation),
          p + 0.5,
          double(pos % 977),
          double(epoch % 13),
          first_mask < 0 ? 0.0 : 1.0 + first_mask};
}

double RateFor(uint64_t generation) {
  return 40000.0 + double(generation);
}

TEST(StageCaptureThreads, EveryDrainedBlockIsWholeInOrderAndCurrent) {
  const uint32_t seed = ::testing::UnitTest::GetInstance()->random_seed();
  SCOPED_TRACE(::testing::Message() << "seed " << seed << " (--gtest_random_seed to repeat)");

  auto capture = std::make_unique<StageCapture>();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> frames_offered{0}; // test bookkeeping, not part of the ring
  std::atomic<uint64_t> blocks_done{0};
  std::atomic<uint64_t> blocks_allowed{kBlocksPerStep};

  std::thread producer([&] {
    std::mt19937 rng(seed);
    uint64_t seen = 0; // the capture's restart rule, kept independently
    uint64_t epoch = 0;
    uint64_t pos = 0;
    for (uint64_t b = 0; b < kProcessedBlocks; ++b) {
      while (b >= blocks_allowed.load(std::memory_order_acquire))
        std::this_thread::yield();
      if (rng() % 2000 == 0) { // the host reset the plug-in between two blocks
        capture->Reset();
        seen = 0;
      }
      const uint64_t g = capture->SyncGeneration();
      if (g != seen) {
        seen = g;
        ++epoch;
        pos = 0;
      }
      const uint32_t frames = 1 + rng() % 300;
      const int mask = int(rng() % 3) == 0 ? 0 : 2 + int(rng() % 2);
      if (StageCapture::Wants(g)) {
        for (uint32_t i = 0; i < frames; ++i) {
          const int first = i == 0 ? mask : -1;
          capture->AddFrame(Pattern(pos, epoch, g, first), 2, RateFor(g),
                            i == 0 ? uint8_t(mask) : uint8_t{0});
          ++pos;
        }
      }
      frames_offered.fetch_add(frames, std::memory_order_release);
      blocks_done.store(b + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
  });

  std::mt19937 rng(seed + 1);
  uint64_t word = 0; // the consumer's own view of what it wrote
  uint64_t analysed = 0, consumed = 0, gaps = 0, restarts = 0, full_episodes = 0;
  uint64_t bad_blocks = 0;
  uint64_t last_epoch = 0, last_start = 0, last_generation = 0;

  auto check = [&](const CaptureBlock& b) {
    ++analysed;
    const uint64_t epoch = uint64_t(b.records[0].postClip[0]);
    bool ok = b.generation == word && StageCapture::Wants(b.generation) &&
              b.generation >= last_generation && b.sampleRate == RateFor(b.generation) &&
              b.channelCount == 2 && b.startPosition % N == 0;
    for (uint32_t i = 0; ok && i < N; ++i) {
      const CaptureRecord& r = b.records[i];
      const StageFrame f = Pattern(b.startPosition + i, epoch, b.generation,
                                   r.limitGr > 0 ? int(r.limitGr) - 1 : -1);
      ok = r.input[0] == float(f[0]) && r.input[1] == float(f[1]) && r.postClip[0] == float(f[2]) &&
           r.postClip[1] == float(f[3]) && r.output[0] == float(f[4]) &&
           r.output[1] == float(f[5]) && r.clipDepth == float(f[6]) &&
           r.changeFlags == (r.limitGr > 0 ? uint8_t(r.limitGr - 1) : 0);
    }
    // Within one stream the start positions grow by whole blocks; a new
    // stream (restart) always has a later epoch.
    if (ok && analysed > 1) {
      if (epoch == last_epoch) {
        ok = b.startPosition > last_start;
        if (b.startPosition > last_start + N)
          ++gaps;
      } else {
        ok = epoch > last_epoch;
        ++restarts;
      }
    }
    if (!ok && bad_blocks++ == 0)
      ADD_FAILURE() << "bad block: start " << b.startPosition << " generation " << b.generation
                    << " (current " << word << ") epoch " << epoch << " after epoch " << last_epoch
                    << " start " << last_start;
    last_epoch = epoch;
    last_start = b.startPosition;
    last_generation = b.generation;
  };

  auto step = [&] {
    blocks_allowed.store(blocks_done.load(std::memory_order_acquire) + kBlocksPerStep,
                         std::memory_order_release);
    std::this_thread::yield();
  };
  auto pending = [&] {
    return capture->mWriteCount.load(std::memory_order_acquire) -
           capture->mReadCount.load(std::memory_order_relaxed);
  };
  auto drain = [&] {
    consumed += pending();
    capture->Drain(check);
  };
  auto open = [&] {
    capture->EditorOpened();
    word = capture->mGenerationWord.load();
  };
  auto close = [&] {
    capture->EditorClosed();
    word = capture->mGenerationWord.load();
  };

  uint64_t stale_episodes = 0;
  open();
  // The first two steps are a full ring and a quick reopening, so every seed
  // takes both paths; after that the consumer's behaviour is random.
  for (uint64_t iteration = 0; !done.load(std::memory_order_acquire); ++iteration) {
    const uint32_t choice = iteration == 0 ? 0 : iteration == 1 ? 4 : rng() % 64;
    if (choice < 4 && StageCapture::Wants(word)) {
      // Stop draining until the ring is full and the producer has gone on
      // past at least two more blocks, which it must drop.
      while (pending() < kCaptureRingBlocks && !done.load(std::memory_order_acquire))
        step();
      const uint64_t mark = frames_offered.load(std::memory_order_acquire);
      while (frames_offered.load(std::memory_order_acquire) < mark + 3 * N &&
             !done.load(std::memory_order_acquire))
        step();
      full_episodes += pending() == kCaptureRingBlocks;
      // Drain, then wait for the next block: its start shows the gap.
      drain();
      while (pending() == 0 && !done.load(std::memory_order_acquire))
        step();
    } else if (choice < 6 && StageCapture::Wants(word)) {
      // Quick close and reopen with blocks still in the ring: they go stale.
      while (pending() == 0 && !done.load(std::memory_order_acquire))
        step();
      stale_episodes += pending() > 0;
      close();
      open();
    } else if (choice < 8) {
      StageCapture::Wants(word) ? close() : open();
    } else {
      for (uint32_t k = rng() % 64; k > 0; --k)
        step();
    }
    drain();
    step();
  }
  producer.join();
  drain();

  EXPECT_EQ(bad_blocks, 0u);
  EXPECT_EQ(capture->mReadCount.load(), capture->mWriteCount.load());
  EXPECT_GT(analysed, 0u);
  // The interesting paths were taken: full rings that dropped blocks, blocks
  // left from an earlier opening, restarts.
  EXPECT_GT(full_episodes, 0u);
  EXPECT_GT(gaps, 0u);
  EXPECT_GT(stale_episodes, 0u);
  EXPECT_GT(consumed, analysed);
  EXPECT_GT(restarts, 0u);
  std::printf("analysed %llu consumed %llu gaps %llu restarts %llu full %llu stale %llu\n",
              (unsigned long long)analysed, (unsigned long long)consumed, (unsigned long long)gaps,
              (unsigned long long)restarts, (unsigned long long)full_episodes,
              (unsigned long long)stale_episodes);
}

} // namespace
} // namespace kest
