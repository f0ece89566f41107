// The loudness reset handshake across threads: an editor thread asks for
// resets and reads the word while the audio thread processes blocks. Run
// under ThreadSanitizer too.

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/loudness_word.h"
#include "plugin/block_processor.h"

namespace kest::test {
namespace {

TEST(BlockProcessorThreads, WordReadAfterTheAcknowledgeComesFromAfterTheClear) {
  // At 1000 Hz a block of 1000 frames is one second, so the word's whole
  // seconds count blocks.
  constexpr double kRate = 1000.0;
  constexpr int kFrames = 1000;
  constexpr int kMaxBlocks = 3000;
  constexpr int kRequests = 60;

  auto bp = std::make_unique<BlockProcessor>(kParameterDefaults);
  bp->Reset(kRate);
  // The editor hands out blocks ahead, so that requests land while blocks
  // run, without the audio thread racing far ahead of it.
  std::atomic<int> allowed{0};
  std::atomic<int> blocksDone{0};
  std::atomic<bool> editorDone{false};

  std::thread audio([&] {
    BlockContext context{kRate, false, true, 2};
    std::vector<double> l(kFrames), r(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      l[static_cast<size_t>(i)] = 0.5 * std::sin(0.3 * i);
      r[static_cast<size_t>(i)] = 0.5 * std::cos(0.3 * i);
    }
    double* in[2] = {l.data(), r.data()};
    std::vector<double> ol(kFrames), orr(kFrames);
    double* out[2] = {ol.data(), orr.data()};
    int b = 0;
    while (b < kMaxBlocks && !editorDone.load(std::memory_order_acquire)) {
      if (b >= allowed.load(std::memory_order_acquire)) {
        std::this_thread::yield();
        continue;
      }
      bp->Process(kParameterDefaults, context, in, out, kFrames);
      blocksDone.store(++b, std::memory_order_release);
    }
  });

  int served = 0;
  for (int request = 0; request < kRequests; ++request) {
    // A few seconds measured first, so that a word from before the clear
    // would show; the request then lands while the last block runs.
    const int target = allowed.fetch_add(4 + request % 3, std::memory_order_release) + 3;
    while (blocksDone.load(std::memory_order_acquire) < target && blocksDone.load() < kMaxBlocks)
      std::this_thread::yield();
    const int before = blocksDone.load(std::memory_order_acquire);
    bp->RequestLoudnessReset();
    const uint32_t wanted = bp->LoudnessResetRequest();
    // Wait for the block that serves it, bounded by the block count.
    while (bp->LoudnessResetAcknowledge() != wanted && blocksDone.load() < kMaxBlocks) {
      if (blocksDone.load() >= allowed.load())
        allowed.fetch_add(1);
      std::this_thread::yield();
    }
    if (bp->LoudnessResetAcknowledge() != wanted)
      break;
    ++served;
    const uint64_t word = bp->PublishedLoudnessWord();
    const int after = blocksDone.load(std::memory_order_acquire);
    // The clear came in a block that started after `before` blocks were
    // done; the word from one that ended no later than block `after` + 1.
    EXPECT_LE(UnpackLoudnessWord(word).mSeconds, static_cast<uint32_t>(after - before + 1))
        << "request " << request;
    EXPECT_GE(bp->LoudnessResetRequest(), bp->LoudnessResetAcknowledge());
  }
  editorDone.store(true, std::memory_order_release);
  audio.join();
  EXPECT_EQ(served, kRequests);
}

} // namespace
} // namespace kest::test
