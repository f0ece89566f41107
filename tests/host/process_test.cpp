// Audio as a host drives it: ports and configurations, process in 64-bit and
// 32-bit form against an independent run of the sample chain, events,
// status, render, flush, latency, tail, the host services and destroy.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "dsp/parameter_snapshot.h"
#include "dsp/sample_chain.h"
#include "framework/plug/scoped_denormals.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A host's byte stream over a buffer, for state loads.
struct ByteStream {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  clap_istream stream{this, [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
                        auto* self = static_cast<ByteStream*>(s->ctx);
                        const uint64_t left = self->bytes.size() - self->position;
                        const uint64_t n = size < left ? size : left;
                        std::memcpy(buffer, self->bytes.data() + self->position, n);
                        self->position += n;
                        return static_cast<int64_t>(n);
                      }};
};

ByteStream DefaultState() {
  ByteStream s;
  for (double v : kParameterDefaults) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int b = 0; b < 8; ++b)
      s.bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
  return s;
}

class ProcessTest : public ::testing::Test {
protected:
  PluginModule mModule{KestModulePath()};
  TestHost mHost;
  const clap_plugin* mPlugin = nullptr;

  void SetUp() override { ASSERT_TRUE(mModule.Loaded()) << mModule.Error(); }
  void TearDown() override {
    if (mPlugin)
      mPlugin->destroy(mPlugin);
  }

  // Creates and initialises the instance with the host as the test set it up.
  void Create() {
    mPlugin = mModule.Create(mHost);
    ASSERT_NE(mPlugin, nullptr);
  }
  template <typename T> const T* Ext(const char* id) {
    return static_cast<const T*>(mPlugin->get_extension(mPlugin, id));
  }
  void ExpectPorts(uint32_t channels) {
    const auto* ports = Ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
      SCOPED_TRACE(isInput ? "input" : "output");
      EXPECT_EQ(ports->count(mPlugin, isInput), 1u);
      clap_audio_port_info info;
      ASSERT_TRUE(ports->get(mPlugin, 0, isInput, &info));
      EXPECT_EQ(info.id, 0u);
      EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
      EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                                CLAP_AUDIO_PORT_PREFERS_64BITS |
                                CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE);
      EXPECT_EQ(info.channel_count, channels);
      ASSERT_NE(info.port_type, nullptr);
      EXPECT_STREQ(info.port_type, channels == 1 ? "mono" : "stereo");
      EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
      EXPECT_FALSE(ports->get(mPlugin, 1, isInput, &info));
    }
  }
};

TEST_F(ProcessTest, AudioConfigurationChosenAtInit) {
  struct Case {
    const char* name;
    bool offerTrackInfo;
    bool partial;
    uint32_t trackChannels;
    uint32_t expectedChannels;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"no track info", false, false, 0, 2, {}},
      {"mono track", true, false, 1, 1, {}},
      {"stereo track", true, false, 2, 2, {}},
      {"six-channel track", true, false, 6, 2, {}},
      {"incomplete track info",
       true,
       true,
       1,
       2,
       {"clap_host_track_info is partially implemented"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    h.mOfferTrackInfo = c.offerTrackInfo;
    h.mPartialTrackInfo = c.partial;
    h.mTrackChannels = c.trackChannels;
    mPlugin = mModule.Create(h);
    ASSERT_NE(mPlugin, nullptr);
    ExpectPorts(c.expectedChannels);
    EXPECT_EQ(h.mLogs, c.logs);
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
  }
}

TEST_F(ProcessTest, ConfigurationsAndSelectWhileInactiveOnly) {
  Create();
  const auto* configs = Ext<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  ASSERT_NE(configs, nullptr);
  ASSERT_EQ(configs->count(mPlugin), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t channels = i + 1;
    const char* type = i == 0 ? "mono" : "stereo";
    clap_audio_ports_config config;
    ASSERT_TRUE(configs->get(mPlugin, i, &config));
    EXPECT_EQ(config.id, i);
    EXPECT_STREQ(config.name, i == 0 ? "1-1" : "2-2");
    EXPECT_EQ(config.input_port_count, 1u);
    EXPECT_EQ(config.output_port_count, 1u);
    EXPECT_TRUE(config.has_main_input);
    EXPECT_EQ(config.main_input_channel_count, channels);
    EXPECT_STREQ(config.main_input_port_type, type);
    EXPECT_TRUE(config.has_main_output);
    EXPECT_EQ(config.main_output_channel_count, channels);
    EXPECT_STREQ(config.main_output_port_type, type);
  }
  clap_audio_ports_config config;
  EXPECT_FALSE(configs->get(mPlugin, 2, &config));
  EXPECT_FALSE(configs->get(mPlugin, CLAP_INVALID_ID, &config));

  EXPECT_FALSE(configs->select(mPlugin, 2));
  ExpectPorts(2);
  EXPECT_TRUE(configs->select(mPlugin, 0));
  ExpectPorts(1);

  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 512));
  EXPECT_FALSE(configs->select(mPlugin, 1));
  ExpectPorts(1);
  mPlugin->deactivate(mPlugin);
  EXPECT_TRUE(configs->select(mPlugin, 1));
  ExpectPorts(2);
}

// One host event and the real value the plug-in must take from it.
struct ParamEvent {
  clap_id id;
  double hostValue;
  double real;
};

// One step of a host session.
struct Step {
  enum Kind { kBlock, kHostReset, kReactivate } kind;
  uint32_t frames = 0; // kBlock
  std::vector<ParamEvent> events;
  double rate = 0.0; // kReactivate
};

// The same snapshots through an independent sample chain.
struct ReferenceChain {
  SampleChain mChain;
  ParameterSnapshot mP = kParameterDefaults;

  void Block(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out,
             int n, uint32_t frames) {
    iplug::ScopedDenormals denormals; // as the plug-in's process
    mChain.UpdateParameters(mP);
    StageFrame frame{};
    for (uint32_t i = 0; i < frames; ++i) {
      std::array<double, 2> pair{0.0, 0.0};
      for (int j = 0; j < n; ++j)
        pair[static_cast<size_t>(j)] = in[static_cast<size_t>(j)][i];
      mChain.ProcessFrame(frame, pair, n);
      for (int j = 0; j < n; ++j)
        out[static_cast<size_t>(j)][i] = frame[static_cast<size_t>(kOutput0 + j)];
    }
  }
};

double Signal(uint64_t t, int channel) {
  switch (t % 997) {
  case 5:
    return kNaN;
  case 6:
    return kInf;
  case 7:
    return -kInf;
  default:
    break;
  }
  return 1.8 * std::sin(0.0123 * static_cast<double>(t) + 0.7 * channel) *
         (0.5 + 0.5 * std::sin(0.00041 * static_cast<double>(t)));
}

// The host session: blocks of varied sizes (0 frames among them) with
// automation, four events for one parameter in one call, events outside the
// core space, a host reset in the middle of limiting, a new rate.
std::vector<Step> Session() {
  std::vector<Step> steps;
  auto block = [&](uint32_t frames, std::vector<ParamEvent> events = {}) {
    steps.push_back({Step::kBlock, frames, std::move(events), 0.0});
  };
  block(256);
  block(0, {{4, 0.5, -12.0}});                  // Threshold -12 dB
  block(300, {{0, 0.5, 3.0}, {3, 0.75, -4.5}}); // In Gain +3, Clip Threshold -4.5
  block(1);
  block(512, {{6, 0.0, 1.0}, {6, 1.0, 100.0}, {6, 0.5, 50.5}, {6, 0.0, 1.0}}); // only the last
  block(77, {{8, 0.5, 1.0}, {1, 0.25, 3.0}}); // Limiter enabled 0.5 reads as on
  steps.push_back({Step::kHostReset, 0, {}, 0.0});
  block(200, {{7, 0.0, 0.0}});                  // Clipper off: a crossfade
  block(512, {{2, 0.5, -3.0}, {5, 0.5, -9.0}}); // Out Gain -3, Ceiling -9
  block(128, {{8, 0.0, 0.0}, {9, 1.0, 1.0}});
  steps.push_back({Step::kReactivate, 0, {}, 96000.0});
  block(400, {{8, 1.0, 1.0}, {7, 1.0, 1.0}, {0, 1.0, 18.0}});
  block(333, {{0, 0.0, -12.0}});
  block(512);
  return steps;
}

struct FormatCase {
  bool use64;
  uint32_t channels; // configuration and buffer width
};

class ProcessFormatTest : public ProcessTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ProcessFormatTest, OutputIsTheSampleChainsFrameStep) {
  const FormatCase fc = GetParam();
  Create();
  const auto* configs = Ext<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  ASSERT_TRUE(configs->select(mPlugin, fc.channels - 1));
  const uint32_t maxFrames = 512;
  double rate = 44100.0;
  ASSERT_TRUE(mPlugin->activate(mPlugin, rate, 1, maxFrames));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));

  ReferenceChain ref;
  ref.mChain.Prepare(rate);
  AudioBuffers buffers(fc.channels, fc.channels, maxFrames, fc.use64);
  buffers.SetTransport(true);
  const int n = static_cast<int>(fc.channels);
  std::vector<std::vector<double>> in(2, std::vector<double>(maxFrames, 0.0));
  std::vector<std::vector<double>> expected(2, std::vector<double>(maxFrames, 0.0));
  uint64_t t = 0;
  int blockIndex = 0;

  for (const Step& step : Session()) {
    if (step.kind == Step::kHostReset) {
      mPlugin->reset(mPlugin);
      ref.mChain.Prepare(rate);
      continue;
    }
    if (step.kind == Step::kReactivate) {
      mPlugin->stop_processing(mPlugin);
      mPlugin->deactivate(mPlugin);
      rate = step.rate;
      ASSERT_TRUE(mPlugin->activate(mPlugin, rate, 1, maxFrames));
      ASSERT_TRUE(mPlugin->start_processing(mPlugin));
      ref.mChain.Prepare(rate);
      continue;
    }
    SCOPED_TRACE(testing::Message() << "block " << blockIndex++);
    InputEvents events;
    for (const ParamEvent& e : step.events) {
      events.AddParamValue(e.id, e.hostValue);
      ref.mP[e.id] = e.real;
    }
    // Not in the core event space: ignored.
    clap_event_param_value foreign{};
    foreign.header = {sizeof foreign, 0, 1234, CLAP_EVENT_PARAM_VALUE, 0};
    foreign.param_id = 4;
    foreign.value = 0.0;
    events.Add(&foreign.header);

    for (uint32_t i = 0; i < step.frames; ++i, ++t) {
      for (uint32_t c = 0; c < fc.channels; ++c) {
        const double x = Signal(t, static_cast<int>(c));
        buffers.SetInput(c, i, x);
        // What the plug-in receives: single precision in 32-bit form.
        in[c][i] = fc.use64 ? x : static_cast<double>(static_cast<float>(x));
      }
    }
    buffers.FillOutputs(-99.0);
    OutputEvents out;
    EXPECT_EQ(buffers.Process(mPlugin, step.frames, events.List(), out.List()),
              CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_TRUE(out.mEvents.empty());
    ref.Block(in, expected, n, step.frames);

    int mismatches = 0;
    for (uint32_t c = 0; c < fc.channels; ++c) {
      for (uint32_t i = 0; i < step.frames && mismatches < 5; ++i) {
        const double want =
            fc.use64 ? expected[c][i] : static_cast<double>(static_cast<float>(expected[c][i]));
        if (!(buffers.Output(c, i) == want)) {
          ++mismatches;
          ADD_FAILURE() << "channel " << c << " frame " << i << ": " << buffers.Output(c, i)
                        << " instead of " << want;
        }
      }
    }
    ASSERT_EQ(mismatches, 0);
  }

  // Only the last of the four "Release" events stayed, and so on.
  const auto* params = Ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  double v = 0.0;
  ASSERT_TRUE(params->get_value(mPlugin, 6, &v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(params->get_value(mPlugin, 4, &v));
  EXPECT_EQ(v, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, ProcessFormatTest,
                         ::testing::Values(FormatCase{true, 2}, FormatCase{false, 2},
                                           FormatCase{true, 1}, FormatCase{false, 1}),
                         [](const auto& info) {
                           return std::string(info.param.use64 ? "Double" : "Float") +
                                  (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

TEST_F(ProcessTest, SixtyFourAndThirtyTwoBitAgreeToFloatPrecision) {
  std::vector<std::vector<double>> results;
  for (bool use64 : {true, false}) {
    TestHost h;
    const clap_plugin* p = mModule.Create(h);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 256));
    ASSERT_TRUE(p->start_processing(p));
    AudioBuffers buffers(2, 2, 256, use64);
    std::vector<double> out;
    for (int b = 0; b < 20; ++b) {
      for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 2; ++c)
          buffers.SetInput(c, i, 1.5 * std::sin(0.01 * (b * 256 + i) + c));
      buffers.Process(p, 256);
      for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 2; ++c)
          out.push_back(buffers.Output(c, i));
    }
    results.push_back(out);
    p->destroy(p);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t i = 0; i < results[0].size(); ++i)
    ASSERT_NEAR(results[0][i], results[1][i], 1e-6) << "sample " << i;
}

TEST_F(ProcessTest, MissingInputChannelsReadZeros) {
  // The mono configuration, and a host that sends one input channel to two
  // output channels: the chain must see 0 on the second input, even after a
  // 32-bit call filled the scratch buffer behind it.
  struct Case {
    const char* name;
    clap_id config;
    uint32_t outChannels;
  };
  const Case cases[] = {{"mono configuration", 0, 1}, {"one input, two outputs", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    const clap_plugin* p = mModule.Create(h);
    ASSERT_NE(p, nullptr);
    const auto* configs = static_cast<const clap_plugin_audio_ports_config*>(
        p->get_extension(p, CLAP_EXT_AUDIO_PORTS_CONFIG));
    ASSERT_TRUE(configs->select(p, c.config));
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    ASSERT_TRUE(p->start_processing(p));
    {
      AudioBuffers stereo32(2, 2, 64, false);
      for (uint32_t i = 0; i < 64; ++i) {
        stereo32.SetInput(0, i, 0.9);
        stereo32.SetInput(1, i, 0.9);
      }
      stereo32.Process(p, 64);
    }
    p->reset(p);
    ReferenceChain ref;
    ref.mChain.Prepare(48000.0);
    for (bool use64 : {false, true}) {
      SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
      AudioBuffers narrow(1, c.outChannels, 64, use64);
      std::vector<std::vector<double>> in(2, std::vector<double>(64, 0.0)), expected = in;
      for (uint32_t i = 0; i < 64; ++i) {
        narrow.SetInput(0, i, 0.25);
        in[0][i] = 0.25;
      }
      narrow.Process(p, 64);
      // A second input of 0.9 would raise the linked limiter's peak.
      ref.Block(in, expected, static_cast<int>(c.outChannels), 64);
      for (uint32_t ch = 0; ch < c.outChannels; ++ch)
        for (uint32_t i = 0; i < 64; ++i)
          ASSERT_EQ(narrow.Output(ch, i), use64 ? expected[ch][i] : double(float(expected[ch][i])))
              << "channel " << ch << " frame " << i;
    }
    p->destroy(p);
  }
}

TEST_F(ProcessTest, OnlyTheFirstTwoOfWiderHostBuffersAreProcessed) {
  Create();
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 128));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  for (bool use64 : {true, false}) {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    mPlugin->reset(mPlugin);
    ReferenceChain ref;
    ref.mChain.Prepare(48000.0);
    AudioBuffers wide(4, 4, 128, use64);
    std::vector<std::vector<double>> in(2, std::vector<double>(128, 0.0)), expected = in;
    for (uint32_t i = 0; i < 128; ++i)
      for (uint32_t c = 0; c < 4; ++c) {
        const double x = 0.3 * (c + 1) * std::sin(0.05 * i);
        wide.SetInput(c, i, x);
        if (c < 2)
          in[c][i] = use64 ? x : double(float(x));
      }
    wide.FillOutputs(-7.0);
    wide.Process(mPlugin, 128);
    ref.Block(in, expected, 2, 128);
    for (uint32_t i = 0; i < 128; ++i) {
      for (uint32_t c = 0; c < 2; ++c)
        ASSERT_EQ(wide.Output(c, i), use64 ? expected[c][i] : double(float(expected[c][i])));
      EXPECT_EQ(wide.Output(2, i), -7.0);
      EXPECT_EQ(wide.Output(3, i), -7.0);
    }
  }
}

TEST_F(ProcessTest, InPlaceBuffersGiveTheSameOutput) {
  std::vector<double> results[2];
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    TestHost h;
    const clap_plugin* p = mModule.Create(h);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 256));
    AudioBuffers buffers(2, 2, 256, true);
    if (inPlace)
      buffers.ShareInputAndOutput();
    for (int b = 0; b < 4; ++b) {
      for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 2; ++c)
          buffers.SetInput(c, i, 2.0 * std::sin(0.02 * (b * 256 + i) + c));
      buffers.Process(p, 256);
      for (uint32_t i = 0; i < 256; ++i)
        results[inPlace].push_back(buffers.Output(0, i));
    }
    p->destroy(p);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(ProcessTest, SubnormalsAreFlushedDuringProcessOnly) {
  Create();
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  AudioBuffers buffers(2, 2, 64, true);
  const double tiny = std::numeric_limits<double>::denorm_min() * 4096.0;
  for (uint32_t i = 0; i < 64; ++i)
    for (uint32_t c = 0; c < 2; ++c)
      buffers.SetInput(c, i, tiny);
  buffers.FillOutputs(1.0);
  const unsigned before = _mm_getcsr();
  buffers.Process(mPlugin, 64);
  EXPECT_EQ(_mm_getcsr(), before); // the caller's state is back
  for (uint32_t i = 0; i < 64; ++i)
    ASSERT_EQ(buffers.Output(0, i), 0.0) << "frame " << i; // read as 0, not carried
}

// A peak near the largest double (64-bit samples through the bypassed
// clipper) must not leave the limiter's gain at 0 under flush-to-zero: the
// gain recovers from there at the release rate.
TEST_F(ProcessTest, LimiterRecoversFromAHugePeak) {
  Create();
  const auto* params = Ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  InputEvents setup;
  setup.AddParamValue(7, 0.0); // Clipper off: the peak reaches the limiter
  setup.AddParamValue(6, 1.0); // Release 100 dB/s
  params->flush(mPlugin, setup.List(), nullptr);
  const double rate = 48000.0;
  const uint32_t frames = 512;
  ASSERT_TRUE(mPlugin->activate(mPlugin, rate, 1, frames));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));

  AudioBuffers buffers(2, 2, frames, true);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < 2; ++c)
      buffers.SetInput(c, i, 1e308);
  buffers.Process(mPlugin, frames);

  // One second of a 0.1 sine. Outputs stay 0 while gain × 0.1 is below the
  // smallest normal double; after that each frame's gain is the last one
  // times the release step.
  const double step = std::pow(10.0, 100.0 / rate / 20.0);
  double lastRatio = 0.0;
  int checked = 0;
  uint64_t t = 0;
  for (int block = 0; block < 94; ++block) {
    for (uint32_t i = 0; i < frames; ++i, ++t)
      for (uint32_t c = 0; c < 2; ++c)
        buffers.SetInput(c, i, 0.1 * std::sin(0.05 * static_cast<double>(t)));
    buffers.Process(mPlugin, frames);
    for (uint32_t i = 0; i < frames; ++i) {
      const double x = 0.1 * std::sin(0.05 * static_cast<double>(t - frames + i));
      const double y = buffers.Output(0, i);
      ASSERT_EQ(buffers.Output(1, i), y);
      if (y == 0.0 || std::fabs(x) < 0.01) {
        lastRatio = 0.0;
        continue;
      }
      const double ratio = y / x; // make-up × gain
      if (lastRatio > 0.0) {
        ASSERT_NEAR(ratio / lastRatio, step, 1e-9) << "frame " << t - frames + i;
        ++checked;
      }
      lastRatio = ratio;
    }
  }
  EXPECT_GT(checked, 20000); // recovered within the second, at the release rate
  EXPECT_GT(std::fabs(buffers.Output(0, frames - 1)), 0.0);
}

TEST_F(ProcessTest, StatusFollowsTheHostsTailExtension) {
  struct Case {
    const char* name;
    bool offerTail;
    bool partialTail;
    clap_process_status status;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"with tail", true, false, CLAP_PROCESS_TAIL, {}},
      {"without tail", false, false, CLAP_PROCESS_CONTINUE_IF_NOT_QUIET, {}},
      {"incomplete tail",
       true,
       true,
       CLAP_PROCESS_CONTINUE_IF_NOT_QUIET,
       {"clap_host_tail is partially implemented"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    h.mOfferTail = c.offerTail;
    h.mPartialTail = c.partialTail;
    const clap_plugin* p = mModule.Create(h);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 64));
    ASSERT_TRUE(p->start_processing(p));
    AudioBuffers buffers(2, 2, 64, true);
    for (uint32_t frames : {64u, 0u, 17u})
      EXPECT_EQ(buffers.Process(p, frames), c.status);
    EXPECT_EQ(h.mLogs, c.logs);
    for (int severity : h.mLogSeverities)
      EXPECT_EQ(severity, CLAP_LOG_HOST_MISBEHAVING);
    p->destroy(p);
  }
}

TEST_F(ProcessTest, RenderModes) {
  Create();
  const auto* render = Ext<clap_plugin_render>(CLAP_EXT_RENDER);
  ASSERT_NE(render, nullptr);
  EXPECT_FALSE(render->has_hard_realtime_requirement(mPlugin));
  EXPECT_TRUE(render->set(mPlugin, CLAP_RENDER_OFFLINE));
  EXPECT_TRUE(render->set(mPlugin, CLAP_RENDER_REALTIME));
  EXPECT_TRUE(mHost.mLogs.empty());
  EXPECT_FALSE(render->set(mPlugin, 2));
  EXPECT_FALSE(render->set(mPlugin, -1));
  ASSERT_EQ(mHost.mLogs.size(), 2u);
  EXPECT_EQ(mHost.mLogs[0], "host called clap_plugin_render.set_mode with an unknown mode : 2");
  EXPECT_EQ(mHost.mLogs[1], "host called clap_plugin_render.set_mode with an unknown mode : -1");
  EXPECT_EQ(mHost.mLogSeverities[0], CLAP_LOG_HOST_MISBEHAVING);

  // Without the host's log the refusal stays silent.
  TestHost quiet;
  quiet.mOfferLog = false;
  const clap_plugin* p = mModule.Create(quiet);
  ASSERT_NE(p, nullptr);
  const auto* r = static_cast<const clap_plugin_render*>(p->get_extension(p, CLAP_EXT_RENDER));
  EXPECT_FALSE(r->set(p, 2));
  p->destroy(p);
}

TEST_F(ProcessTest, LatencyAndTailAreZero) {
  Create();
  const auto* latency = Ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
  const auto* tail = Ext<clap_plugin_tail>(CLAP_EXT_TAIL);
  ASSERT_NE(latency, nullptr);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(latency->get(mPlugin), 0u);
  EXPECT_EQ(tail->get(mPlugin), 0u);
  ASSERT_TRUE(mPlugin->activate(mPlugin, 96000.0, 1, 1024));
  EXPECT_EQ(latency->get(mPlugin), 0u);
  EXPECT_EQ(tail->get(mPlugin), 0u);
}

TEST_F(ProcessTest, FlushWhileInactiveAndWhileActive) {
  Create();
  const auto* params = Ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  auto flush = [&](clap_id id, double value) {
    InputEvents in;
    in.AddParamValue(id, value);
    OutputEvents out;
    params->flush(mPlugin, in.List(), out.List());
    EXPECT_TRUE(out.mEvents.empty()); // no editor edits queued
    double v = -1.0;
    EXPECT_TRUE(params->get_value(mPlugin, id, &v));
    return v;
  };
  EXPECT_EQ(flush(4, 0.25), 0.25);
  params->flush(mPlugin, nullptr, nullptr); // nothing to do, no crash
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  EXPECT_EQ(flush(4, 0.75), 0.75);
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  EXPECT_EQ(flush(8, 0.0), 0.0);
  mPlugin->stop_processing(mPlugin);
  mPlugin->deactivate(mPlugin);
  EXPECT_EQ(flush(8, 1.0), 1.0);
}

TEST_F(ProcessTest, InitLooksUpTheHostExtensions) {
  Create();
  const auto& asked = mHost.mExtensionQueries;
  for (const char* id : {CLAP_EXT_LOG, CLAP_EXT_THREAD_CHECK, CLAP_EXT_PARAMS, CLAP_EXT_GUI,
                         CLAP_EXT_TAIL, CLAP_EXT_LATENCY, CLAP_EXT_TRACK_INFO})
    EXPECT_EQ(std::count(asked.begin(), asked.end(), id), 1) << id;
  // Once, at init: nothing later asks again.
  const size_t atInit = mHost.mExtensionQueries.size();
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  mPlugin->deactivate(mPlugin);
  EXPECT_EQ(mHost.mExtensionQueries.size(), atInit);
}

TEST_F(ProcessTest, IncompleteHostExtensionsAreLoggedWhenUsed) {
  // Incomplete gui and latency are looked up but never needed here.
  mHost.mPartialGui = true;
  mHost.mPartialParams = true;
  mHost.mPartialLatency = true;
  Create();
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  mPlugin->deactivate(mPlugin);
  EXPECT_TRUE(mHost.mLogs.empty());

  // A complete state load asks the host to rescan: the params extension is
  // used, and it lacks request_flush.
  const auto* state = Ext<clap_plugin_state>(CLAP_EXT_STATE);
  ASSERT_NE(state, nullptr);
  ByteStream s = DefaultState();
  ASSERT_TRUE(state->load(mPlugin, &s.stream));
  EXPECT_EQ(mHost.mLogs, std::vector<std::string>{"clap_host_params is partially implemented"});
  EXPECT_EQ(mHost.mRescans, 0);
}

TEST_F(ProcessTest, MainThreadRequestsRunAtOnceOrOnTheHostsCallback) {
  // With the thread check the load is known to be on the main thread.
  Create();
  const auto* state = Ext<clap_plugin_state>(CLAP_EXT_STATE);
  ByteStream s = DefaultState();
  ASSERT_TRUE(state->load(mPlugin, &s.stream));
  EXPECT_EQ(mHost.mRescans, 1);
  EXPECT_EQ(mHost.mLastRescanFlags, CLAP_PARAM_RESCAN_VALUES);
  EXPECT_EQ(mHost.mRequestCallbacks, 0);

  // Without it the request waits for on_main_thread, or for destroy.
  for (bool destroyFirst : {false, true}) {
    SCOPED_TRACE(destroyFirst ? "destroy" : "on_main_thread");
    TestHost h;
    h.mOfferThreadCheck = false;
    const clap_plugin* p = mModule.Create(h);
    ASSERT_NE(p, nullptr);
    const auto* st = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    ByteStream bytes = DefaultState();
    ASSERT_TRUE(st->load(p, &bytes.stream));
    EXPECT_EQ(h.mRescans, 0);
    EXPECT_EQ(h.mRequestCallbacks, 1);
    if (!destroyFirst) {
      p->on_main_thread(p);
      EXPECT_EQ(h.mRescans, 1);
      p->on_main_thread(p); // nothing left
    }
    p->destroy(p);
    EXPECT_EQ(h.mRescans, 1);
  }
}

// The system's own window api.
#ifdef _WIN32
constexpr const char* kGuiApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kGuiApi = CLAP_WINDOW_API_X11;
#endif

TEST_F(ProcessTest, DestroyFromAnyState) {
  enum State { kCreated, kInitialised, kEditorCreated, kActive, kProcessing };
  for (State state : {kCreated, kInitialised, kEditorCreated, kActive, kProcessing}) {
    SCOPED_TRACE(static_cast<int>(state));
    TestHost h;
    h.mOfferTimerSupport = true; // an editor needs it where the system has no timer
    const clap_plugin_factory* factory = mModule.Factory();
    const clap_plugin* p = factory->create_plugin(factory, h.Host(), "org.Quillfen.Kest");
    ASSERT_NE(p, nullptr);
    if (state >= kInitialised) {
      ASSERT_TRUE(p->init(p));
    }
    if (state >= kEditorCreated) {
      const auto* gui = static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
      ASSERT_NE(gui, nullptr);
      EXPECT_TRUE(gui->create(p, kGuiApi, false));
    }
    if (state >= kActive) {
      ASSERT_TRUE(p->activate(p, 48000.0, 32, 256));
    }
    if (state >= kProcessing) {
      ASSERT_TRUE(p->start_processing(p));
      AudioBuffers buffers(2, 2, 256, false);
      buffers.Process(p, 256);
    }
    p->destroy(p);
  }
}

// A strict host learns the plug-in's extensions only after init, and
// refuses any timer or descriptor before; a closed editor needs no tick, so
// an instance whose editor never opens registers nothing at all.
TEST_F(ProcessTest, NothingIsRegisteredWithTheHostUntilTheEditorOpens) {
  mHost.mOfferTimerSupport = true;
  mHost.mOfferPosixFdSupport = true;
  mHost.mRefuseRegistration = true;
  Create();
  EXPECT_EQ(mHost.mRefusedRegistrations, 0);
  mHost.mRefuseRegistration = false;
  const auto* gui = Ext<clap_plugin_gui>(CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->create(mPlugin, kGuiApi, false));
  EXPECT_TRUE(gui->set_scale(mPlugin, 1.0));
  EXPECT_TRUE(gui->set_size(mPlugin, 1400, 887));
  EXPECT_TRUE(gui->hide(mPlugin));
  gui->destroy(mPlugin);
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 32, 256));
  mPlugin->deactivate(mPlugin);
  mPlugin->destroy(mPlugin);
  mPlugin = nullptr;
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(mHost.mTimersUnregistered, 0);
  EXPECT_EQ(mHost.mFdsUnregistered, 0);
}

#ifndef _WIN32
// Linux has no OS timer for the editor's tick: the plug-in offers the host's
// timer support its callback (the tick itself runs with an open editor,
// gui_test.cpp), and ignores timers that are not its own.
TEST_F(ProcessTest, HostTimerSupportIsOffered) {
  mHost.mOfferTimerSupport = true;
  Create();
  const auto* timer = Ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
  ASSERT_NE(timer, nullptr);
  timer->on_timer(mPlugin, 100); // not ours: ignored
}
#else
TEST_F(ProcessTest, WindowsTicksWithItsOwnTimer) {
  mHost.mOfferTimerSupport = true;
  Create();
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_EQ(Ext<void>(CLAP_EXT_TIMER_SUPPORT), nullptr);
}

// The main thread's message loop: dispatches what is queued and counts the
// thread timers' ticks among it.
int PumpTimerTicks(int wantTicks, int maxWaits) {
  int ticks = 0;
  for (int wait = 0; wait < maxWaits && ticks < wantTicks; ++wait) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.lParam != 0)
        ++ticks;
      DispatchMessageW(&msg); // calls the timer's procedure, on this thread
    }
    if (ticks < wantTicks)
      Sleep(10);
  }
  return ticks;
}

// create_plugin may come on any thread; the tick belongs to the thread that
// runs the editor, the host's main thread, and runs only while it is open.
TEST_F(ProcessTest, TimerTicksOnTheMainThreadWhileTheEditorIsOpen) {
  PumpTimerTicks(0, 1); // nothing left over from earlier tests
  const clap_plugin_factory* factory = mModule.Factory();
  std::thread worker(
      [&] { mPlugin = factory->create_plugin(factory, mHost.Host(), "org.Quillfen.Kest"); });
  worker.join();
  ASSERT_NE(mPlugin, nullptr);
  ASSERT_TRUE(mPlugin->init(mPlugin));
  EXPECT_EQ(PumpTimerTicks(1, 10), 0) << "no editor: no tick";

  HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1300,
                                900, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  const auto* gui = Ext<clap_plugin_gui>(CLAP_EXT_GUI);
  clap_window w;
  w.api = CLAP_WINDOW_API_WIN32;
  w.win32 = parent;
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_WIN32, false));
  ASSERT_TRUE(gui->set_parent(mPlugin, &w));
  EXPECT_EQ(PumpTimerTicks(3, 500), 3);
  EXPECT_TRUE(gui->hide(mPlugin));
  EXPECT_EQ(PumpTimerTicks(1, 10), 0) << "hidden: no tick";
  EXPECT_TRUE(gui->show(mPlugin));
  EXPECT_EQ(PumpTimerTicks(3, 500), 3);

  mPlugin->destroy(mPlugin);
  mPlugin = nullptr;
  DestroyWindow(parent);
  // Stopped by destroy: no tick arrives any more.
  EXPECT_EQ(PumpTimerTicks(1, 10), 0);
}
#endif

TEST_F(ProcessTest, EditorSizingWithoutAWindow) {
  mHost.mOfferTimerSupport = true;
  Create();
  const auto* gui = Ext<clap_plugin_gui>(CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  // The system's own window api is supported (gui_test.cpp); nothing floats.
  for (const char* api : {CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_X11, CLAP_WINDOW_API_COCOA})
    EXPECT_FALSE(gui->is_api_supported(mPlugin, api, true)) << api;
  EXPECT_FALSE(gui->is_api_supported(mPlugin, CLAP_WINDOW_API_COCOA, false));
  const char* api = nullptr;
  bool floating = true;
  EXPECT_FALSE(gui->get_preferred_api(mPlugin, &api, &floating));

  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 1120u);
  EXPECT_EQ(h, 710u);
  EXPECT_TRUE(gui->can_resize(mPlugin));
  clap_gui_resize_hints hints{};
  ASSERT_TRUE(gui->get_resize_hints(mPlugin, &hints));
  EXPECT_TRUE(hints.can_resize_horizontally);
  EXPECT_TRUE(hints.can_resize_vertically);
  EXPECT_TRUE(hints.preserve_aspect_ratio);
  EXPECT_EQ(hints.aspect_ratio_width, 1120u);
  EXPECT_EQ(hints.aspect_ratio_height, 710u);

  struct Case {
    uint32_t w, h, expectedW, expectedH;
  };
  const Case cases[] = {
      {2000, 2000, 1680, 1065}, // scale 1.5
      {500, 500, 728, 461},     // scale 0.65; 710 x 0.65 is just below 461.5 in single precision
      {1400, 710, 1120, 710},   {840, 533, 840, 533}, // 532.5 rounds up
      {0, 0, 728, 461},         {1120, 100000, 1120, 710}, {100000, 100000, 1680, 1065},
  };
  for (const Case& c : cases) {
    uint32_t cw = c.w, ch = c.h;
    EXPECT_TRUE(gui->adjust_size(mPlugin, &cw, &ch));
    EXPECT_EQ(cw, c.expectedW) << c.w << " x " << c.h;
    EXPECT_EQ(ch, c.expectedH) << c.w << " x " << c.h;
  }

  // A size set before the window exists is the size it will open with.
  EXPECT_TRUE(gui->create(mPlugin, kGuiApi, false));
  EXPECT_TRUE(gui->set_scale(mPlugin, 1.0));
  EXPECT_TRUE(gui->set_size(mPlugin, 1400, 887));
  ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 1399u);
  EXPECT_EQ(h, 887u);
  EXPECT_TRUE(gui->hide(mPlugin)); // never opened: still fine
  gui->destroy(mPlugin);
}

} // namespace
} // namespace kest::test
