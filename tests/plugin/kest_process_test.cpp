// Kest between the framework's process and the block processor.

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

// Drives a plugin instance through its CLAP entry points, then reads the block processor's state
// to see what got through. Each test starts with a fresh instance, activated at 48 kHz for at most
// 256 frames per block and already processing. The meter's frame total is the main probe: it grows
// by a call's frames only while the transport plays and rendering is in real time.
class KestProcessTest : public ::testing::Test {
protected:
  TestHost mHost;
  Kest* mKest = nullptr;
  const clap_plugin* mPlugin = nullptr;

  void SetUp() override {
    mKest = new Kest(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    ASSERT_TRUE(mPlugin->init(mPlugin));
    ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 256));
    ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  }
  void TearDown() override { mPlugin->destroy(mPlugin); }
};

TEST_F(KestProcessTest, ZeroFrameCallStillRunsTheBlock) {
  for (bool use64 : {true, false}) {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    AudioBuffers buffers(2, 2, 256, use64);
    // Requested before the call, so the two counters can only match again if the zero-frame call
    // served it.
    mKest->Processor().RequestLoudnessReset();
    InputEvents events;
    // The passes send opposite ends of the range, 1.0 giving 100 and 0.0 giving 1, so a value left
    // over from the first pass fails the second.
    events.AddParamValue(kRelease, use64 ? 1.0 : 0.0);
    buffers.Process(mPlugin, 0, events.List());
    EXPECT_EQ(mKest->Processor().LoudnessResetAcknowledge(),
              mKest->Processor().LoudnessResetRequest());
    EXPECT_EQ(mKest->Processor().Snapshot()[kRelease], use64 ? 100.0 : 1.0);
  }
}

TEST_F(KestProcessTest, BlockSeesTheFrameworksState) {
  // Transport: playing only once a block says so, kept by calls without it.
  AudioBuffers buffers(2, 2, 256, true);
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 0u);
  buffers.SetTransport(true);
  buffers.Process(mPlugin, 256);
  // This call adds 256 to the 256 already counted; falling back to stopped would leave the total
  // at 256.
  buffers.ClearTransport();
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 512u);
  buffers.SetTransport(false);
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 512u);

  // Offline rendering stops the meter.
  const auto* render =
      static_cast<const clap_plugin_render*>(mPlugin->get_extension(mPlugin, CLAP_EXT_RENDER));
  buffers.SetTransport(true);
  ASSERT_TRUE(render->set(mPlugin, CLAP_RENDER_OFFLINE));
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 512u);
  EXPECT_FALSE(render->set(mPlugin, 2)); // the flag keeps its value
  // Still offline, so the total stays at 512; a switch to real time would make it 768.
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 512u);
  ASSERT_TRUE(render->set(mPlugin, CLAP_RENDER_REALTIME));
  buffers.Process(mPlugin, 256);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 768u);

  // The rate given to activate, and a host reset at the same rate keeps
  // the measurement.
  EXPECT_EQ(mKest->Processor().Meter().SampleRate(), 48000.0);
  mPlugin->reset(mPlugin);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 768u);
  EXPECT_EQ(mKest->Processor().Chain().mLimiterGain, 1.0);
}

TEST_F(KestProcessTest, LongerCallThanPromisedIsProcessedInPieces) {
  AudioBuffers buffers(2, 2, 700, true);
  buffers.SetTransport(true);
  for (uint32_t i = 0; i < 700; ++i)
    buffers.SetInput(0, i, 0.5);
  // Marks unwritten samples: if -9.0 is gone at index 699, the last frame, output was written
  // beyond the first 256 frames.
  buffers.FillOutputs(-9.0);
  buffers.Process(mPlugin, 700);
  EXPECT_EQ(mKest->Processor().Meter().TotalFrameCount(), 700u);
  EXPECT_NE(buffers.Output(0, 699), -9.0);
  EXPECT_NE(buffers.Output(1, 699), -9.0);
}

} // namespace
} // namespace kest::test
