// Kest between the framework's process and the block processor.

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

class KestProcessTest : public ::testing::Test {
protected:
  TestHost host;
  Kest* kest = nullptr;
  const clap_plugin* plugin = nullptr;

  void SetUp() override {
    kest = new Kest(nullptr, host.Host());
    plugin = kest->GetClapPlugin();
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
  }
  void TearDown() override { plugin->destroy(plugin); }
};

TEST_F(KestProcessTest, ZeroFrameCallStillRunsTheBlock) {
  for (bool use64 : {true, false}) {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    AudioBuffers buffers(2, 2, 256, use64);
    kest->Processor().RequestLoudnessReset();
    InputEvents events;
    events.AddParamValue(kRelease, use64 ? 1.0 : 0.0);
    buffers.Process(plugin, 0, events.List());
    EXPECT_EQ(kest->Processor().LoudnessResetAcknowledge(),
              kest->Processor().LoudnessResetRequest());
    EXPECT_EQ(kest->Processor().Snapshot()[kRelease], use64 ? 100.0 : 1.0);
  }
}

TEST_F(KestProcessTest, BlockSeesTheFrameworksState) {
  // Transport: playing only once a block says so, kept by calls without it.
  AudioBuffers buffers(2, 2, 256, true);
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 0u);
  buffers.SetTransport(true);
  buffers.Process(plugin, 256);
  buffers.ClearTransport();
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 512u);
  buffers.SetTransport(false);
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 512u);

  // Offline rendering stops the meter.
  const auto* render =
      static_cast<const clap_plugin_render*>(plugin->get_extension(plugin, CLAP_EXT_RENDER));
  buffers.SetTransport(true);
  ASSERT_TRUE(render->set(plugin, CLAP_RENDER_OFFLINE));
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 512u);
  EXPECT_FALSE(render->set(plugin, 2)); // the flag keeps its value
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 512u);
  ASSERT_TRUE(render->set(plugin, CLAP_RENDER_REALTIME));
  buffers.Process(plugin, 256);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 768u);

  // The rate given to activate, and a host reset at the same rate keeps
  // the measurement.
  EXPECT_EQ(kest->Processor().Meter().SampleRate(), 48000.0);
  plugin->reset(plugin);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 768u);
  EXPECT_EQ(kest->Processor().Chain().limiter_gain, 1.0);
}

TEST_F(KestProcessTest, LongerCallThanPromisedIsProcessedInPieces) {
  AudioBuffers buffers(2, 2, 700, true);
  buffers.SetTransport(true);
  for (uint32_t i = 0; i < 700; ++i)
    buffers.SetInput(0, i, 0.5);
  buffers.FillOutputs(-9.0);
  buffers.Process(plugin, 700);
  EXPECT_EQ(kest->Processor().Meter().TotalFrameCount(), 700u);
  EXPECT_NE(buffers.Output(0, 699), -9.0);
  EXPECT_NE(buffers.Output(1, 699), -9.0);
}

} // namespace
} // namespace kest::test
