// The two kinds of ring between kest-host's audio thread and its main
// thread, each with a real producer and consumer thread: every frame and
// every event arrives once, in order, whatever sizes the two sides take.

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "output_param_events.h"
#include "sample_ring.h"

namespace {

using kest_host::OutputParamEvents;
using kest_host::ParamChange;
using kest_host::SampleRing;

TEST(LiveRingsThreadTest, SampleRingPassesEveryFrameInOrder) {
  constexpr size_t kChannels = 2;
  constexpr uint64_t kFrames = 200000;
  // A capacity that is no power of two and smaller than some requests, so
  // both pieces of a wrapped copy and short reads and writes happen.
  SampleRing ring(777, kChannels);

  std::thread producer([&] {
    std::mt19937 random(1);
    std::vector<double> chunk(1000 * kChannels);
    uint64_t next = 0;
    while (next < kFrames) {
      const size_t wanted = std::min<uint64_t>(1 + random() % 1000, kFrames - next);
      for (size_t i = 0; i < wanted; ++i)
        for (size_t c = 0; c < kChannels; ++c)
          chunk[i * kChannels + c] = static_cast<double>(next + i) + 0.5 * c;
      const size_t written = ring.Write(chunk.data(), wanted);
      next += written;
      if (written == 0)
        std::this_thread::yield();
    }
  });

  std::mt19937 random(2);
  std::vector<double> chunk(1000 * kChannels);
  uint64_t expected = 0;
  size_t wrong = 0;
  while (expected < kFrames) {
    const size_t got = ring.Read(chunk.data(), 1 + random() % 1000);
    for (size_t i = 0; i < got; ++i, ++expected)
      for (size_t c = 0; c < kChannels; ++c)
        wrong += chunk[i * kChannels + c] != static_cast<double>(expected) + 0.5 * c;
    if (got == 0)
      std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(ring.ReadableFrames(), 0u);
}

clap_event_param_value ValueEvent(clap_id id, double value) {
  clap_event_param_value event{};
  event.header.size = sizeof event;
  event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.param_id = id;
  event.value = value;
  return event;
}

TEST(LiveRingsThreadTest, OutputEventsArriveInOrderAndAFullRingRefuses) {
  OutputParamEvents events;
  const clap_output_events* list = events.List();
  constexpr uint32_t kEvents = 100000;

  std::thread audio([&] {
    for (uint32_t i = 0; i < kEvents;) {
      const clap_event_param_value event = ValueEvent(i % 10, i);
      if (list->try_push(list, &event.header))
        ++i;
      else
        std::this_thread::yield();
    }
  });
  uint32_t expected = 0;
  size_t wrong = 0;
  while (expected < kEvents) {
    ParamChange change;
    if (!events.Pop(change)) {
      std::this_thread::yield();
      continue;
    }
    wrong += change.type != CLAP_EVENT_PARAM_VALUE || change.paramId != expected % 10 ||
             change.value != expected;
    ++expected;
  }
  audio.join();
  EXPECT_EQ(wrong, 0u);

  // Filled without a reader, the ring refuses the next event and keeps the
  // ones it holds; events of other kinds are accepted and dropped.
  uint32_t accepted = 0;
  for (uint32_t i = 0; i < 5000; ++i) {
    const clap_event_param_value event = ValueEvent(1, i);
    accepted += list->try_push(list, &event.header);
  }
  EXPECT_EQ(accepted, 1024u);
  clap_event_header other{};
  other.size = sizeof other;
  other.space_id = CLAP_CORE_EVENT_SPACE_ID;
  other.type = CLAP_EVENT_NOTE_ON;
  EXPECT_TRUE(list->try_push(list, &other));
  ParamChange first;
  ASSERT_TRUE(events.Pop(first));
  EXPECT_EQ(first.value, 0.0);
}

} // namespace
