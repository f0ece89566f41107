// The rings and parameter values that cross between the editor's thread and
// the audio thread, exercised by real threads (run under ThreadSanitizer).

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/iparam.h"
#include "framework/plug/param_change.h"
#include "framework/plug/spsc_queue.h"

namespace iplug {
namespace {

TEST(SPSCQueueThreads, EveryEntryArrivesOnceAndInOrder) {
  SPSCQueue<ParamToHost, kParamQueueSize> queue;
  constexpr int kEntries = 200000;
  std::vector<int> accepted;
  accepted.reserve(kEntries);

  std::thread producer([&] {
    // Retry a full ring, so the ring runs full and empty many times over.
    for (int i = 0; i < kEntries; ++i) {
      while (!queue.Push({ParamToHost::Kind::kValue, i % 10, static_cast<double>(i)}))
        std::this_thread::yield();
      accepted.push_back(i);
    }
  });
  std::vector<int> received;
  received.reserve(kEntries);
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    ParamToHost entry;
    for (;;) {
      const bool finished = done.load(std::memory_order_acquire);
      while (queue.Pop(entry)) {
        EXPECT_EQ(entry.idx, static_cast<int>(entry.value) % 10);
        received.push_back(static_cast<int>(entry.value));
      }
      if (finished)
        break;
      std::this_thread::yield();
    }
  });
  producer.join();
  done.store(true, std::memory_order_release);
  consumer.join();

  EXPECT_EQ(received, accepted);
}

TEST(SPSCQueue, AFullRingDropsTheNewEntry) {
  SPSCQueue<ParamFromHost, 4> queue;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(queue.Push({i, 0.0, false}));
  EXPECT_FALSE(queue.Push({99, 0.0, false}));
  ParamFromHost entry;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(queue.Pop(entry));
    EXPECT_EQ(entry.idx, i);
  }
  EXPECT_FALSE(queue.Pop(entry));
}

TEST(IParamThreads, ReadersNeverSeeATornValue) {
  IParam param;
  param.InitDouble("Threshold", -4.5, -24.0, 0.0, 0.1, "dB");
  // Two values whose halves would mix into neither when torn.
  const double a = -4.5, b = -23.456789012345678;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i)
      param.Set(i % 2 ? a : b);
    stop.store(true, std::memory_order_release);
  });
  int reads = 0;
  while (!stop.load(std::memory_order_acquire) || reads < 1000) {
    const double v = param.Value();
    ASSERT_TRUE(v == a || v == b) << v;
    ++reads;
  }
  writer.join();
}

} // namespace
} // namespace iplug
