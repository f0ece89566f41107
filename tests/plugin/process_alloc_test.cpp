// Process allocates nothing: every heap allocation made on the audio thread
// during a process call is counted.

#include <cstdlib>

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/alloc_counter.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

TEST(ProcessAllocation, CounterSeesAllocations) {
  AllocationCounter counting;
  // Through volatile pointers, so the compiler cannot elide the pairs.
  void* volatile p = ::operator new(16);
  ::operator delete(p);
  void* volatile m = std::malloc(16);
  std::free(m);
  EXPECT_EQ(counting.Count(), AllocationCounter::CountsMalloc() ? 2u : 1u);
}

TEST(ProcessAllocation, NothingAllocatesDuringProcess) {
  TestHost host;
  host.mOfferTail = true;
  Kest* kest = new Kest(nullptr, host.Host());
  const clap_plugin* plugin = kest->GetClapPlugin();
  ASSERT_TRUE(plugin->init(plugin));
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  ASSERT_TRUE(plugin->start_processing(plugin));
  kest->Processor().Capture().EditorOpened(); // the capture runs too

  for (bool use64 : {true, false}) {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    AudioBuffers buffers(2, 2, 512, use64);
    buffers.SetTransport(true);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t c = 0; c < 2; ++c)
        buffers.SetInput(c, i, 1.5 * ((i * 7 + c * 3) % 11) / 11.0 - 0.7);
    InputEvents events;
    for (int e = 0; e < 12; ++e)
      events.AddParamValue(static_cast<clap_id>(e % 10), (e % 4) / 3.0);
    OutputEvents out;

    uint64_t allocations = 0;
    for (int call = 0; call < 200; ++call) {
      // Editor work between calls: edits queued for the host, a loudness reset.
      kest->BeginInformHostOfParamChangeFromUI(kThreshold);
      kest->SendParameterValueFromUI(kThreshold, (call % 10) / 10.0);
      kest->EndInformHostOfParamChangeFromUI(kThreshold);
      if (call % 3 == 0)
        kest->Processor().RequestLoudnessReset();
      out.mEvents.clear();

      const uint32_t frames = call % 5 == 0 ? 0u : 1u + static_cast<uint32_t>(call * 37) % 512u;
      AllocationCounter counting;
      buffers.Process(plugin, frames, events.List(), out.List());
      allocations += counting.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(kest->Processor().LoudnessResetAcknowledge(),
              kest->Processor().LoudnessResetRequest());
  }
  plugin->destroy(plugin);
}

} // namespace
} // namespace kest::test
