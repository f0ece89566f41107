// A whole instance across threads: a real audio thread processing with
// host automation while the main thread edits parameters, asks for
// loudness resets and runs the timer tick. Run under ThreadSanitizer too.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

TEST(KestThreads, EditsResetsAndHostAutomationWhileProcessing) {
  constexpr int kCalls = 400;
  constexpr int kEdits = 150; // three ring entries each: never more than the ring holds

  TestHost host;
  Kest* kest = new Kest(nullptr, host.Host());
  const clap_plugin* plugin = kest->GetClapPlugin();
  ASSERT_TRUE(plugin->init(plugin));
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));

  std::atomic<bool> started{false};
  std::atomic<int> calls{0};
  OutputEvents out; // written by the audio thread only until it is joined
  std::thread audio([&] {
    plugin->start_processing(plugin);
    started.store(true);
    AudioBuffers buffers(2, 2, 256, false);
    buffers.SetTransport(true);
    for (uint32_t i = 0; i < 256; ++i)
      buffers.SetInput(0, i, (i % 17) / 8.0 - 1.0);
    InputEvents events;
    for (int call = 0; call < kCalls; ++call) {
      events.Clear();
      events.AddParamValue(kInGain, (call % 7) / 6.0);
      events.AddParamValue(kLimiterEnabled, call % 2);
      buffers.Process(plugin, 1 + static_cast<uint32_t>(call) % 256, events.List(), out.List());
      calls.fetch_add(1);
    }
    plugin->stop_processing(plugin);
  });
  while (!started.load())
    std::this_thread::yield();

  for (int edit = 0; edit < kEdits; ++edit) {
    const int idx = edit % 2 ? kRelease : kKnee;
    kest->BeginInformHostOfParamChangeFromUI(idx);
    kest->SendParameterValueFromUI(idx, (edit % 10) / 10.0);
    kest->EndInformHostOfParamChangeFromUI(idx);
    if (edit % 5 == 0)
      kest->Processor().RequestLoudnessReset();
    kest->OnTimer(); // drains the host's changes on the main thread
    double v = 0.0;
    EXPECT_TRUE(params->get_value(plugin, kInGain, &v));
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
    (void)kest->Processor().PublishedLoudnessWord();
    if (edit % 16 == 0)
      std::this_thread::yield();
  }
  audio.join();
  kest->OnTimer();

  // Whatever process did not send, the flush after it does, in order.
  params->flush(plugin, nullptr, out.List());
  ASSERT_EQ(out.mEvents.size(), 3u * kEdits);
  for (int edit = 0; edit < kEdits; ++edit) {
    const clap_id idx = edit % 2 ? kRelease : kKnee;
    EXPECT_EQ(out.mEvents[3u * edit].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.mEvents[3u * edit + 1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_DOUBLE_EQ(out.mEvents[3u * edit + 1].value, (edit % 10) / 10.0);
    EXPECT_EQ(out.mEvents[3u * edit + 2].type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(out.mEvents[3u * edit + 1].paramId, idx);
  }
  EXPECT_EQ(calls.load(), kCalls);
  plugin->destroy(plugin);
}

} // namespace
} // namespace kest::test
