// kest-host end to end. Every render is checked against the same render made
// here, in process, through the same Kest.clap and the test-side host, and
// written with the same libsndfile settings; so the checks hold whatever the
// signal chain does to the sound.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <ebur128.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_image.h>

#include "support/clap_test_host.h"
#include "support/window_system.h"
#include "tools/support/audio_read.h"
#include "tools/support/kest_host_run.h"
#include "tools/support/x_user.h"
#include "true_peak_meter.h"

namespace {

namespace fs = std::filesystem;
using kest::test::Audio;
using kest::test::KestHostPath;
using kest::test::Quote;
using kest::test::ReadAudio;
using kest::test::ReadBytes;
using kest::test::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

using Settings = std::vector<std::pair<std::string, std::string>>; // name, text

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Written as kest-host writes: integer formats clip instead of wrapping, and
// the frames go in blocks of 512 (a Vorbis encoder's first frames depend on it).
void WriteAudio(const std::string& path, int format, int channels, int rate,
                const std::vector<double>& samples) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  for (sf_count_t start = 0; start < frames; start += 512) {
    const sf_count_t n = std::min<sf_count_t>(512, frames - start);
    EXPECT_EQ(sf_writef_double(file, samples.data() + start * channels, n), n);
  }
  sf_close(file);
}

// Loud enough for the clipper and the limiter: a low tone, a high tone and a
// short decaying burst every 100 ms, different in each channel, peaking near
// full scale.
std::vector<double> TestSignal(int channels, int rate, double seconds) {
  const auto frames = static_cast<size_t>(seconds * rate);
  std::vector<double> samples(frames * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double sinceBurst = std::fmod(t, 0.1);
    noise = noise * 1664525u + 1013904223u;
    const double burst =
        0.45 * std::exp(-sinceBurst / 0.004) * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
    for (int c = 0; c < channels; ++c)
      samples[i * channels + c] = 0.4 * std::sin(2 * M_PI * (110.0 + 27.0 * c) * t) +
                                  0.12 * std::sin(2 * M_PI * 1234.0 * t) + burst;
  }
  return samples;
}

// The render kest-host is expected to make, made here through the ABI: the
// state, then the settings through a flush, the configuration of the file's
// width, offline rendering, then blocks with the transport playing.
std::vector<double> RenderInProcess(const Audio& input, const Settings& settings, uint32_t block,
                                    bool float32, const std::string* state = nullptr) {
  const int channels = input.info.channels;
  const size_t frames = input.samples.size() / static_cast<size_t>(channels);
  std::vector<double> output(input.samples.size());

  kest::test::PluginModule module(kest::test::KestModulePath());
  EXPECT_TRUE(module.Loaded()) << module.Error();
  if (!module.Loaded())
    return output;
  kest::test::TestHost host;
  const clap_plugin* plugin = module.Create(host);
  EXPECT_NE(plugin, nullptr);
  if (!plugin)
    return output;
  auto ext = [&](const char* id) { return plugin->get_extension(plugin, id); };
  const auto* params = static_cast<const clap_plugin_params*>(ext(CLAP_EXT_PARAMS));
  const auto* configs =
      static_cast<const clap_plugin_audio_ports_config*>(ext(CLAP_EXT_AUDIO_PORTS_CONFIG));
  const auto* render = static_cast<const clap_plugin_render*>(ext(CLAP_EXT_RENDER));
  const auto* stateExt = static_cast<const clap_plugin_state*>(ext(CLAP_EXT_STATE));

  if (state) {
    struct Reader {
      const std::string* bytes;
      size_t at = 0;
    } reader{state};
    clap_istream stream{&reader, [](const clap_istream* s, void* buffer, uint64_t size) {
                          auto* r = static_cast<Reader*>(s->ctx);
                          const size_t n = std::min<size_t>(size, r->bytes->size() - r->at);
                          std::memcpy(buffer, r->bytes->data() + r->at, n);
                          r->at += n;
                          return static_cast<int64_t>(n);
                        }};
    EXPECT_TRUE(stateExt->load(plugin, &stream));
  }
  kest::test::InputEvents events;
  kest::test::OutputEvents sent;
  for (const auto& [name, text] : settings) {
    bool found = false;
    for (uint32_t i = 0; i < params->count(plugin); ++i) {
      clap_param_info info{};
      params->get_info(plugin, i, &info);
      if (name != info.name)
        continue;
      double value = 0.0;
      EXPECT_TRUE(params->text_to_value(plugin, info.id, text.c_str(), &value));
      events.AddParamValue(info.id, value);
      found = true;
    }
    EXPECT_TRUE(found) << name;
  }
  params->flush(plugin, events.List(), sent.List());
  for (uint32_t i = 0; i < configs->count(plugin); ++i) {
    clap_audio_ports_config config{};
    configs->get(plugin, i, &config);
    if (static_cast<int>(config.main_input_channel_count) == channels) {
      EXPECT_TRUE(configs->select(plugin, config.id));
    }
  }
  render->set(plugin, CLAP_RENDER_OFFLINE);
  EXPECT_TRUE(plugin->activate(plugin, input.info.samplerate, 1, block));
  EXPECT_TRUE(plugin->start_processing(plugin));

  std::vector<std::vector<double>> in64(channels, std::vector<double>(block));
  std::vector<std::vector<double>> out64(channels, std::vector<double>(block));
  std::vector<std::vector<float>> in32(channels, std::vector<float>(block));
  std::vector<std::vector<float>> out32(channels, std::vector<float>(block));
  std::vector<double*> in64p, out64p;
  std::vector<float*> in32p, out32p;
  for (int c = 0; c < channels; ++c) {
    in64p.push_back(in64[c].data());
    out64p.push_back(out64[c].data());
    in32p.push_back(in32[c].data());
    out32p.push_back(out32[c].data());
  }
  clap_audio_buffer inBuffer{}, outBuffer{};
  inBuffer.channel_count = outBuffer.channel_count = static_cast<uint32_t>(channels);
  if (float32) {
    inBuffer.data32 = in32p.data();
    outBuffer.data32 = out32p.data();
  } else {
    inBuffer.data64 = in64p.data();
    outBuffer.data64 = out64p.data();
  }
  clap_event_transport transport{};
  transport.header.size = sizeof transport;
  transport.header.type = CLAP_EVENT_TRANSPORT;
  transport.flags = CLAP_TRANSPORT_IS_PLAYING;
  kest::test::InputEvents none;

  for (size_t start = 0; start < frames; start += block) {
    const size_t n = std::min<size_t>(block, frames - start);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) {
        in64[c][i] = input.samples[(start + i) * channels + c];
        in32[c][i] = static_cast<float>(in64[c][i]);
      }
    clap_process process{};
    process.steady_time = static_cast<int64_t>(start);
    process.frames_count = static_cast<uint32_t>(n);
    process.transport = &transport;
    process.audio_inputs = &inBuffer;
    process.audio_outputs = &outBuffer;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = none.List();
    process.out_events = sent.List();
    EXPECT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        output[(start + i) * channels + c] = float32 ? out32[c][i] : out64[c][i];
  }
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
  return output;
}

std::string SaveStateInProcess(const Settings& settings) {
  kest::test::PluginModule module(kest::test::KestModulePath());
  kest::test::TestHost host;
  const clap_plugin* plugin = module.Create(host);
  if (!plugin)
    return {};
  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  const auto* state =
      static_cast<const clap_plugin_state*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  kest::test::InputEvents events;
  kest::test::OutputEvents sent;
  for (const auto& [name, text] : settings)
    for (uint32_t i = 0; i < params->count(plugin); ++i) {
      clap_param_info info{};
      params->get_info(plugin, i, &info);
      double value = 0.0;
      if (name == info.name && params->text_to_value(plugin, info.id, text.c_str(), &value))
        events.AddParamValue(info.id, value);
    }
  params->flush(plugin, events.List(), sent.List());
  std::string bytes;
  clap_ostream stream{&bytes, [](const clap_ostream* s, const void* buffer, uint64_t size) {
                        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer),
                                                                  size);
                        return static_cast<int64_t>(size);
                      }};
  EXPECT_TRUE(state->save(plugin, &stream));
  plugin->destroy(plugin);
  return bytes;
}

std::vector<std::string> ParameterNames() {
  std::vector<std::string> names;
  kest::test::PluginModule module(kest::test::KestModulePath());
  kest::test::TestHost host;
  const clap_plugin* plugin = module.Create(host);
  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  for (uint32_t i = 0; i < params->count(plugin); ++i) {
    clap_param_info info{};
    params->get_info(plugin, i, &info);
    names.emplace_back(info.name);
  }
  plugin->destroy(plugin);
  return names;
}

class KestHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kest-host-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::string Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }

  // Runs kest-host in cwd (the test's folder by default).
  RunResult Run(const std::vector<std::string>& args, const std::string& cwd = "") const {
    return kest::test::RunKestHost(mDir, args, cwd.empty() ? mDir : cwd);
  }

  // The files in the folder, so a test can see that nothing was left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mDir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the file at produced should hold: the in-process render of input,
  // written in format (0: the input's).
  void ExpectRenderedLikeInProcess(const std::string& input, const std::string& produced,
                                   const Settings& settings, uint32_t block, bool float32,
                                   const std::string* state = nullptr, int format = 0) {
    const Audio in = ReadAudio(input);
    const Audio out = ReadAudio(produced);
    if (format == 0)
      format = in.info.format;
    EXPECT_EQ(out.info.format, format);
    EXPECT_EQ(out.info.channels, in.info.channels);
    EXPECT_EQ(out.info.samplerate, in.info.samplerate);
    EXPECT_EQ(out.info.frames, in.info.frames);
    const std::string referencePath = Path("reference");
    WriteAudio(referencePath, format, in.info.channels, in.info.samplerate,
               RenderInProcess(in, settings, block, float32, state));
    const Audio reference = ReadAudio(referencePath);
    fs::remove(referencePath);
    ASSERT_EQ(out.samples.size(), reference.samples.size());
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < out.samples.size(); ++i)
      if (out.samples[i] != reference.samples[i] && differences++ == 0)
        first = i;
    EXPECT_EQ(differences, 0u) << "first at sample " << first << ": " << out.samples[first]
                               << " instead of " << reference.samples[first];
  }

  std::string mDir;
};

// Formats x widths x rates: every combination renders like the in-process
// host and leaves its input as it was.
struct FormatCase {
  const char* name;
  int format;
  const char* extension;
};

const FormatCase kFormats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
    {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav"},
    {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav"},
    {"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
    {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"},
};

void PrintTo(const FormatCase& format, std::ostream* out) {
  *out << format.name;
}

class KestHostFormatTest : public KestHostTest,
                           public ::testing::WithParamInterface<std::tuple<FormatCase, int, int>> {
};

TEST_P(KestHostFormatTest, RendersLikeTheInProcessHost) {
  const auto [format, channels, rate] = GetParam();
  const std::string input = Path(std::string("in.") + format.extension);
  const std::string output = Path(std::string("out.") + format.extension);
  WriteAudio(input, format.format, channels, rate, TestSignal(channels, rate, 0.3));
  const std::string before = ReadBytes(input);

  const RunResult run = Run({"render", input, output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ExpectRenderedLikeInProcess(input, output, {}, 512, false);
  EXPECT_EQ(ReadBytes(input), before);
  EXPECT_THAT(run.out, HasSubstr(channels == 1 ? "1 channel, " : "2 channels, "));
  EXPECT_THAT(run.out, HasSubstr(std::to_string(rate) + " Hz"));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, KestHostFormatTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values(1, 2),
                                            ::testing::Values(44100, 48000, 96000)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  (std::get<1>(info.param) == 1 ? "mono" : "stereo") + "_" +
                                  std::to_string(std::get<2>(info.param));
                         });

// OUT's extension chooses the container; the samples keep IN's encoding where
// it fits and the nearest otherwise, and the summary says so. Each file reads
// back as the in-process render written in the expected format.
TEST_F(KestHostTest, OutputExtensionChoosesTheContainer) {
  struct Case {
    int inFormat;
    const char* in;
    const char* out;
    int expected;
    const char* writtenAs; // nullptr: no "written as" line
  };
  const Case cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "in.wav", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       "written as   FLAC (Free Lossless Audio Codec), Signed 24 bit PCM (chosen by .flac, which "
       "holds no 32 bit float)"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       "written as   FLAC (Free Lossless Audio Codec), Signed 16 bit PCM (chosen by .flac)\n"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "in.wav", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       "which holds no Signed 32 bit PCM"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "in.flac", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "written as   WAV (Microsoft), Signed 24 bit PCM (chosen by .wav)"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "in.wav", "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
       "(chosen by .aiff)"},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "in.wav", "OUT.AIF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
       "32 bit float (chosen by .aif)"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       "Vorbis (chosen by .ogg, which holds no Signed 16 bit PCM)"},
      {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.ogg", "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       "32 bit float (chosen by .wav, which holds no Vorbis)"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "in.flac", "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16,
       "(chosen by .caf)"},
      {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "in.wav", "out.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE,
       "(chosen by .w64)"},
      // A .wav already: its kind of WAV stays.
      {SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "in.rf64", "out.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
       nullptr},
      // Extensions that name no container libsndfile writes here keep IN's format.
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "in.flac", "out.mp4", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       nullptr},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    const std::string input = Path(c.in), output = Path(c.out);
    WriteAudio(input, c.inFormat, 2, 44100, TestSignal(2, 44100, 0.3));
    const RunResult run = Run({"render", input, output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectRenderedLikeInProcess(input, output, {}, 512, false, nullptr, c.expected);
    if (c.writtenAs)
      EXPECT_THAT(run.out, HasSubstr(c.writtenAs));
    else
      EXPECT_THAT(run.out, Not(HasSubstr("written as")));
    fs::remove(input);
    fs::remove(output);
  }
}

// Settings, block sizes and sample width reach the plug-in as they do in process.
TEST_F(KestHostTest, OptionsRenderLikeTheInProcessHost) {
  struct Case {
    Settings settings;
    uint32_t block;
    bool float32;
  };
  const Case cases[] = {
      {{{"In Gain", "6 dB"}, {"Limiter enabled", "off"}}, 100, true},
      {{{"Release", "50"}, {"Clip Threshold", "-6.5"}, {"Knee", "0"}}, 64, false},
      {{{"Clipper enabled", "off"}, {"Ceiling", "-3 dB"}, {"Threshold", "-12"}}, 4096, false},
      {{{"Out Gain", "-2.5 dB"}}, 1, false},
  };
  const std::string input = Path("in.wav");
  WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, TestSignal(2, 48000, 0.25));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", input, Path("out.wav"), "--block",
                                     std::to_string(c.block)};
    if (c.float32)
      args.push_back("--float32");
    for (const auto& [name, text] : c.settings) {
      args.push_back("--set");
      args.push_back(name + "=" + text);
    }
    SCOPED_TRACE(args[4] + (c.float32 ? " float32 " : " ") + args.back());
    const RunResult run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectRenderedLikeInProcess(input, Path("out.wav"), c.settings, c.block, c.float32);
    EXPECT_THAT(run.out, HasSubstr(c.float32 ? "32-bit" : "64-bit"));
    EXPECT_THAT(run.out, HasSubstr(c.settings.front().first + " = "));
  }
}

// --save-state writes what the plug-in saves; --state restores it, so a
// render from the state equals the render with the settings.
TEST_F(KestHostTest, SavedStateRestoresTheSettings) {
  const Settings settings = {
      {"In Gain", "4.5"}, {"Release", "40 dB/s"}, {"Limiter enabled", "off"}};
  const std::string input = Path("in.flac");
  WriteAudio(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100, TestSignal(2, 44100, 0.25));
  std::vector<std::string> args = {"render", input, Path("set.flac"), "--save-state",
                                   Path("kest.state")};
  for (const auto& [name, text] : settings) {
    args.push_back("--set");
    args.push_back(name + "=" + text);
  }
  RunResult run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string state = ReadBytes(Path("kest.state"));
  EXPECT_EQ(state, SaveStateInProcess(settings));

  run = Run({"render", input, Path("restored.flac"), "--state", Path("kest.state")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadAudio(Path("restored.flac")).samples, ReadAudio(Path("set.flac")).samples);
  ExpectRenderedLikeInProcess(input, Path("restored.flac"), {}, 512, false, &state);

  // --set applies after the state.
  run = Run({"render", input, Path("both.flac"), "--state", Path("kest.state"), "--set",
             "Limiter enabled=on"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectRenderedLikeInProcess(input, Path("both.flac"), {{"Limiter enabled", "on"}}, 512, false,
                              &state);
}

// Failures exit 1 (running) or 2 (usage), say what is wrong, and leave no
// output and no temporary file behind.
TEST_F(KestHostTest, ErrorPathsExitWithAClearMessageAndWriteNothing) {
  const std::string input = Path("in.wav");
  WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, TestSignal(2, 48000, 0.1));
  WriteAudio(Path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000,
             TestSignal(3, 48000, 0.1));
  fs::create_directory(Path("sub"));
  fs::create_symlink(input, Path("link.wav"));
  fs::create_hard_link(input, Path("hard.wav"));
  const std::string before = ReadBytes(input);
  const std::vector<std::string> files = Files();

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {{"render", Path("missing.wav"), Path("out.wav")}, 1, {"missing.wav", "no such file"}},
      {{"render", Path("three.wav"), Path("out.wav")}, 1, {"three.wav", "3 channels"}},
      {{"render", input, Path("out.wav"), "--set", "Loudness=3"}, 2, {"\"Loudness\""}},
      {{"render", input, Path("out.wav"), "--set", "In Gain=loud"}, 2, {"\"loud\"", "In Gain"}},
      {{"render", input, Path("out.wav"), "--set", "In Gain=6 dB/s"}, 2, {"\"6 dB/s\""}},
      {{"render", input, Path("out.wav"), "--set", "In Gain=nan"}, 2, {"\"nan\""}},
      {{"render", input, Path("out.wav"), "--set", "Clipper enabled=perhaps"}, 2, {"\"on\""}},
      {{"render", input, Path("out.wav"), "--set", "In Gain"}, 2, {"NAME=VALUE"}},
      {{"render", input, input}, 2, {"never overwrites"}},
      {{"render", input, Path("sub/../in.wav")}, 2, {"never overwrites"}},
      {{"render", input, Path("link.wav")}, 2, {"never overwrites"}},
      {{"render", input, Path("hard.wav")}, 2, {"never overwrites"}},
      {{"render", "in.wav", "./in.wav"}, 2, {"never overwrites"}},
      {{"render", input, Path("out.wav"), "--state", Path("missing.state")}, 1, {"missing.state"}},
      {{"render", input, Path("out.wav"), "--save-state", Path("nowhere/kest.state")},
       1,
       {"nowhere/kest.state"}},
      {{"render", input, Path("nowhere/out.wav")}, 1, {"nowhere/out.wav"}},
      {{"render", input, Path("out.wav"), "--block", "0"}, 2, {"--block"}},
      {{"render", input, Path("out.wav"), "--frobnicate"}, 2, {"--frobnicate"}},
      {{"render", input}, 2, {"IN and OUT"}},
      {{"--plugin", Path("missing.clap"), "render", input, Path("out.wav")}, 1, {"missing.clap"}},
      {{"--plugin", input, "info"}, 1, {"cannot load"}},
      {{"frobnicate"}, 2, {"unknown command"}},
  };
  const std::vector<std::string> names = ParameterNames();
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args)
      line += arg + " ";
    SCOPED_TRACE(line);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& message : c.messages)
      EXPECT_THAT(run.err, HasSubstr(message));
    // A bad --set names every parameter there is.
    if (c.args.size() > 4 && c.args[3] == "--set") {
      for (const std::string& name : names)
        EXPECT_THAT(run.err, HasSubstr("\"" + name + "\""));
    }
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(ReadBytes(input), before);
  }
}

// A read error in the middle of the input, after blocks were already
// written: the file that was at OUT stays as it was.
TEST_F(KestHostTest, FailureHalfwayKeepsThePreviousOutput) {
  const std::string input = Path("broken.flac");
  WriteAudio(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, TestSignal(2, 48000, 3.0));
  std::string bytes = ReadBytes(input);
  uint32_t noise = 99;
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 20000 && i < bytes.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(noise >> 24);
  }
  WriteBytes(input, bytes);
  WriteBytes(Path("out.flac"), "the previous output");
  const std::vector<std::string> files = Files();

  const RunResult run = Run({"render", input, Path("out.flac")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("broken.flac"));
  EXPECT_EQ(ReadBytes(Path("out.flac")), "the previous output");
  EXPECT_EQ(Files(), files);
}

// The summary's peaks and loudness are those of the files.
TEST_F(KestHostTest, SummaryReportsPeaksLoudnessAndSpeed) {
  const std::string input = Path("in.wav");
  WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, TestSignal(2, 48000, 2.0));
  const RunResult run = Run({"render", input, Path("out.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  auto peakDb = [](const std::vector<double>& samples) {
    double peak = 0.0;
    for (double s : samples)
      peak = std::max(peak, std::fabs(s));
    return 20.0 * std::log10(peak);
  };
  const Audio in = ReadAudio(input), out = ReadAudio(Path("out.wav"));
  char expected[64];
  std::snprintf(expected, sizeof expected, "input peak   %.2f dBFS", peakDb(in.samples));
  EXPECT_THAT(run.out, HasSubstr(expected));
  std::snprintf(expected, sizeof expected, "output peak  %.2f dBFS", peakDb(out.samples));
  EXPECT_THAT(run.out, HasSubstr(expected));

  ebur128_state* meter = ebur128_init(2, 48000, EBUR128_MODE_I);
  ebur128_add_frames_double(meter, out.samples.data(), out.samples.size() / 2);
  double lufs = 0.0;
  ebur128_loudness_global(meter, &lufs);
  ebur128_destroy(&meter);
  std::snprintf(expected, sizeof expected, "loudness     %.1f LUFS", lufs);
  EXPECT_THAT(run.out, HasSubstr(expected));
  EXPECT_THAT(run.out, HasSubstr("duration     2.000 s"));
  EXPECT_THAT(run.out, HasSubstr("x real time"));
}

// The output's true peak is printed beside its sample peak, as kest-host's
// true-peak meter measures OUT (held to ideal reconstruction by its own
// tests). The tone at a quarter of the sample rate, 45 degrees off its
// crest, has samples at -3 dBFS and true peaks at 0 dBTP, and its abrupt
// ends ring up to +0.09 dBTP; with both sections off it passes unchanged.
// The test signal at the default settings is limited on its sample peaks.
TEST_F(KestHostTest, SummaryReportsTheOutputTruePeak) {
  const int rate = 48000;
  std::vector<double> tone(2 * rate / 2);
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = std::sin(M_PI / 2 * static_cast<double>(i) + M_PI / 4);
  struct Case {
    const char* name;
    std::vector<double> samples;
    std::vector<std::string> settings;
  };
  const Case cases[] = {
      {"tone", tone, {"--set", "Clipper enabled=off", "--set", "Limiter enabled=off"}},
      {"limited", TestSignal(2, rate, 1.0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = Path("in.wav"), output = Path("out.wav");
    WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, rate, c.samples);
    std::vector<std::string> args = {"render", input, output};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const RunResult run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio out = ReadAudio(output);
    double samplePeak = 0.0;
    for (double s : out.samples)
      samplePeak = std::max(samplePeak, std::fabs(s));
    kest_host::TruePeakMeter meter(2, rate);
    meter.Add(out.samples.data(), out.samples.size() / 2);
    const double sampleDb = 20.0 * std::log10(samplePeak), trueDb = meter.Dbtp();
    EXPECT_GE(trueDb, sampleDb);
    char expected[96];
    std::snprintf(expected, sizeof expected, "output peak  %.2f dBFS, true peak %+.2f dBTP",
                  sampleDb, trueDb);
    EXPECT_THAT(run.out, HasSubstr(expected));
    if (std::string(c.name) == "tone") {
      EXPECT_NEAR(sampleDb, -3.01, 0.01);
      EXPECT_GE(trueDb, 0.0);
      EXPECT_LE(trueDb, 0.1);
    } else {
      EXPECT_GT(trueDb, sampleDb + 0.1); // the limiter leaves peaks between the samples
    }
  }
}

// Without a command kest-host runs the demo: a ten-second programme that
// reaches the clipper at the default settings, and its render.
TEST_F(KestHostTest, NoCommandRunsTheDemo) {
  const RunResult run = Run({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"kest-demo-in.wav", "kest-demo-out.wav"}));
  const Audio in = ReadAudio(Path("kest-demo-in.wav"));
  EXPECT_EQ(in.info.channels, 2);
  EXPECT_EQ(in.info.samplerate, 48000);
  EXPECT_NEAR(static_cast<double>(in.info.frames) / in.info.samplerate, 10.0, 0.5);
  double peak = 0.0;
  for (double s : in.samples)
    peak = std::max(peak, std::fabs(s));
  // Above the default clip threshold (-1.5 dB) and its knee, well under 0 dBFS.
  EXPECT_GT(20.0 * std::log10(peak), -1.0);
  EXPECT_LE(peak, 1.0);
  ExpectRenderedLikeInProcess(Path("kest-demo-in.wav"), Path("kest-demo-out.wav"), {}, 512, false);
  EXPECT_THAT(run.out, HasSubstr("kest-demo-out.wav"));
  EXPECT_THAT(run.out, HasSubstr("LUFS"));
  EXPECT_THAT(run.out, HasSubstr("dBTP"));

  // The demo command is the same, and the programme the same every time.
  const std::string first = ReadBytes(Path("kest-demo-in.wav"));
  ASSERT_EQ(Run({"demo"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(Path("kest-demo-in.wav")), first);
}

TEST_F(KestHostTest, InfoShowsThePluginAsItPresentsItself) {
  const RunResult table = Run({"info"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  const RunResult json = Run({"info", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;

  kest::test::PluginModule module(kest::test::KestModulePath());
  kest::test::TestHost host;
  const clap_plugin* plugin = module.Create(host);
  ASSERT_NE(plugin, nullptr);
  EXPECT_THAT(table.out, HasSubstr(plugin->desc->id));
  EXPECT_THAT(json.out, HasSubstr(std::string("\"id\": \"") + plugin->desc->id + "\""));
  for (const char* const* feature = plugin->desc->features; *feature; ++feature) {
    EXPECT_THAT(table.out, HasSubstr(*feature));
    EXPECT_THAT(json.out, HasSubstr(std::string("\"") + *feature + "\""));
  }
  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  for (uint32_t i = 0; i < params->count(plugin); ++i) {
    clap_param_info info{};
    params->get_info(plugin, i, &info);
    char low[64], high[64];
    params->value_to_text(plugin, info.id, info.min_value, low, sizeof low);
    params->value_to_text(plugin, info.id, info.max_value, high, sizeof high);
    SCOPED_TRACE(info.name);
    EXPECT_THAT(table.out, HasSubstr(info.name));
    EXPECT_THAT(table.out, HasSubstr(low));
    EXPECT_THAT(table.out, HasSubstr(high));
    EXPECT_THAT(json.out, HasSubstr(std::string("\"name\": \"") + info.name + "\""));
    EXPECT_THAT(json.out, HasSubstr(std::string("\"min\": \"") + low + "\""));
  }
  const auto* configs = static_cast<const clap_plugin_audio_ports_config*>(
      plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS_CONFIG));
  for (uint32_t i = 0; i < configs->count(plugin); ++i) {
    clap_audio_ports_config config{};
    configs->get(plugin, i, &config);
    EXPECT_THAT(table.out, HasSubstr(config.name));
    EXPECT_THAT(json.out, HasSubstr(std::string("\"name\": \"") + config.name + "\""));
  }
  plugin->destroy(plugin);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '{'),
            std::count(json.out.begin(), json.out.end(), '}'));
}

// The editor hosted through the ABI in kest-host's own window: needs an X
// display (the test command runs everything under xvfb-run).
struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Png ReadPng(const std::string& path) {
  Png png;
  const std::string bytes = ReadBytes(path);
  int channels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), &png.width, &png.height, &channels, 3);
  if (pixels) {
    png.rgb.assign(pixels, pixels + static_cast<size_t>(png.width) * png.height * 3);
    stbi_image_free(pixels);
  }
  return png;
}

class KestHostSnapshotTest : public KestHostTest {
protected:
  void SetUp() override {
    KestHostTest::SetUp();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      KEST_SKIP_WITHOUT_WINDOWS("no X display (the test command runs the tests under xvfb-run)");
    mInput = Path("in.wav");
    WriteAudio(mInput, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, TestSignal(2, 48000, 1.5));
  }
  std::string mInput;
};

TEST_F(KestHostSnapshotTest, EachViewShowsTheEditorAndTheViewsDiffer) {
  std::vector<Png> shots;
  for (const char* view : {"levels", "reduction", "spectrum"}) {
    const std::string out = Path(std::string(view) + ".png");
    const RunResult run = Run({"snapshot", mInput, out, "--view", view});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    shots.push_back(ReadPng(out));
    EXPECT_EQ(shots.back().width, 1120) << view;
    EXPECT_EQ(shots.back().height, 710) << view;
  }
  EXPECT_NE(shots[0].rgb, shots[1].rgb);
  EXPECT_NE(shots[1].rgb, shots[2].rgb);
  EXPECT_NE(shots[0].rgb, shots[2].rgb);
}

TEST_F(KestHostSnapshotTest, SameInputAndOptionsGiveTheSamePicture) {
  const std::vector<std::string> options = {"--view",    "reduction", "--pair", "limiter",
                                            "--at-peak", "--hold",    "--at",   "1.0",
                                            "--set",     "In Gain=3"};
  for (const char* name : {"a.png", "b.png"}) {
    std::vector<std::string> args = {"snapshot", mInput, Path(name)};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const Png a = ReadPng(Path("a.png")), b = ReadPng(Path("b.png"));
  ASSERT_EQ(a.width, 1120);
  EXPECT_EQ(a.rgb, b.rgb);
}

TEST_F(KestHostSnapshotTest, ScaleSetsTheEditorsSize) {
  const RunResult run = Run({"snapshot", mInput, Path("big.png"), "--scale", "1.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Png png = ReadPng(Path("big.png"));
  EXPECT_EQ(png.width, 1680);
  EXPECT_EQ(png.height, 1065);
}

TEST_F(KestHostSnapshotTest, NoDisplayOrBadOptionsWriteNothing) {
  const std::string out = Path("out.png");
  const std::string command = "env -u DISPLAY " + Quote(KestHostPath()) + " snapshot " +
                              Quote(mInput) + " " + Quote(out) + " 2>" + Quote(Path("err"));
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadBytes(Path("err"));
  EXPECT_THAT(err, HasSubstr("X display"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(fs::exists(out));

  const std::vector<std::vector<std::string>> bad = {
      {"snapshot", mInput},
      {"snapshot", mInput, out, "--view", "meters"},
      {"snapshot", mInput, out, "--pair", "both"},
      {"snapshot", mInput, out, "--scale", "0"},
      {"snapshot", mInput, out, "--scale", "big"},
      {"snapshot", mInput, out, "--at", "-1"},
      {"snapshot", mInput, out, "--block", "64"},
      {"snapshot", mInput, out, "--set", "No Such=1"},
  };
  for (const auto& args : bad) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.back() << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr("kest-host snapshot --help")) << args.back();
    EXPECT_FALSE(fs::exists(out)) << args.back();
  }
}

TEST_F(KestHostTest, HelpForEachCommand) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "Usage: kest-host [--plugin PATH] [COMMAND]"},
      {{"help"}, "Usage: kest-host [--plugin PATH] [COMMAND]"},
      {{"render", "--help"}, "Usage: kest-host render IN OUT"},
      {{"help", "render"}, "Usage: kest-host render IN OUT"},
      {{"info", "-h"}, "Usage: kest-host info"},
      {{"demo", "--help"}, "Usage: kest-host demo"},
      {{"snapshot", "--help"}, "Usage: kest-host snapshot IN OUT.png"},
      {{"view", "--help"}, "Usage: kest-host view IN"},
  };
  for (const auto& [args, usage] : cases) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args.front();
    EXPECT_THAT(run.out, HasSubstr(usage));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_THAT(Run({"render", "--frobnicate"}).err, HasSubstr("kest-host render --help"));
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// kest-host view, as a user meets it: a real window on the test command's X
// server, closed and turned by another X client the way a window manager
// and a mouse would.
class KestHostViewTest : public KestHostSnapshotTest {
protected:
  void SetUp() override {
    KestHostSnapshotTest::SetUp();
    if (IsSkipped())
      return;
    ASSERT_TRUE(mUser.Connected());
  }
  void TearDown() override {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    KestHostSnapshotTest::TearDown();
  }

  // Starts kest-host in the background, its output in files.
  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KestHostPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    mPid = fork();
    ASSERT_GE(mPid, 0);
    if (mPid == 0) {
      const int out = open(Path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (chdir(mDir.c_str()) != 0 || out < 0 || err < 0)
        _exit(127);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> pointers;
      for (std::string& arg : argv)
        pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
  }

  // Waits for kest-host to end; one that has not ended after 30 s is killed
  // and reported with exit code -1, so a window that ignores its close
  // cannot hang the test.
  RunResult Finish() {
    RunResult result;
    int status = 0;
    bool ended = false;
    for (int attempt = 0; attempt < 1500 && !ended; ++attempt) {
      ended = waitpid(mPid, &status, WNOHANG) == mPid;
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
    }
    mPid = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadBytes(Path(".stdout"));
    result.err = ReadBytes(Path(".stderr"));
    return result;
  }

  // view's window for file, once the editor fills it at its natural size.
  unsigned long WaitForWindow(const std::string& file) {
    return mUser.WaitForWindow("Kest - " + file + " (kest-host)", 1120, 710,
                               [this] { return waitpid(mPid, nullptr, WNOHANG) == 0; });
  }

  kest::test::XUser mUser;
  pid_t mPid = -1;
};

// Untouched, view plays what render writes, sample for sample, and ends by
// itself at the end of IN.
TEST_F(KestHostViewTest, PlaysToTheEndLikeRender) {
  const Settings settings = {{"In Gain", "4 dB"}, {"Release", "40"}};
  const RunResult run = Run(
      {"view", mInput, "--out", Path("out.wav"), "--set", "In Gain=4 dB", "--set", "Release=40"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectRenderedLikeInProcess(mInput, Path("out.wav"), settings, 512, false);
  EXPECT_THAT(run.out, HasSubstr("1.500 s, to the end of IN"));
  EXPECT_THAT(run.out, Not(HasSubstr("edited")));
}

// Closed by the window manager, destroyed by another client, its X
// connection killed (xdotool windowkill, xkill) or stopped by a signal
// (Ctrl-C, kill, the terminal closed, a pipe's reader gone), view stops and
// keeps what it played; with --loop it plays on past the end of IN until
// then.
TEST_F(KestHostViewTest, ClosingTheWindowStopsAndKeepsWhatWasPlayed) {
  enum class Way { Close, Destroy, KillClient, Signal };
  // IN is long where playing stops before its end, so that a slow start
  // cannot reach the end first; short where the loop must come round.
  struct Case {
    const char* name;
    Way way;
    int signal; // for Way::Signal
    bool loop;
    double seconds;
    int playMs;
    const char* said;
  };
  const Case cases[] = {
      {"close", Way::Close, 0, false, 6.0, 500, "the window was closed before the end; "},
      {"destroy", Way::Destroy, 0, false, 6.0, 500, "the window was closed before the end; "},
      {"connection killed", Way::KillClient, 0, false, 6.0, 500,
       "the connection to the X server was lost before the end; "},
      {"SIGINT", Way::Signal, SIGINT, false, 6.0, 500, "interrupted before the end; "},
      {"SIGTERM", Way::Signal, SIGTERM, false, 6.0, 500, "interrupted before the end; "},
      {"SIGHUP", Way::Signal, SIGHUP, false, 6.0, 500, "interrupted before the end; "},
      {"SIGPIPE", Way::Signal, SIGPIPE, false, 6.0, 500, "interrupted before the end; "},
      {"close after a loop", Way::Close, 0, true, 1.0, 2200, "looped until the window was closed"},
      {"connection killed after a loop", Way::KillClient, 0, true, 1.0, 2200,
       "looped until the connection to the X server was lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAudio(mInput, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, TestSignal(2, 48000, c.seconds));
    const Audio in = ReadAudio(mInput);
    const std::string out = Path("out.wav");
    std::vector<std::string> args = {"view", mInput, "--out", out};
    if (c.loop)
      args.push_back("--loop");
    Start(args);
    const unsigned long window = WaitForWindow("in.wav");
    ASSERT_NE(window, 0u) << Finish().err;
    std::this_thread::sleep_for(std::chrono::milliseconds(c.playMs));
    if (c.way == Way::Destroy)
      mUser.Destroy(window);
    else if (c.way == Way::Close)
      mUser.SendDeleteWindow(window);
    else if (c.way == Way::KillClient)
      mUser.KillClient(window);
    else
      kill(mPid, c.signal);
    const RunResult run = Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio played = ReadAudio(out);
    EXPECT_GT(played.info.frames, 0);
    if (c.loop)
      EXPECT_GT(played.info.frames, in.info.frames);
    else
      EXPECT_LT(played.info.frames, in.info.frames);
    EXPECT_THAT(run.out, HasSubstr(c.said + (c.loop ? std::string() : out)));
    EXPECT_EQ(Files(), (std::vector<std::string>{".stderr", ".stdout", "in.wav", "out.wav"}));
    // What was played starts as render's output does.
    const RunResult render = Run({"render", mInput, Path("render.wav")});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const Audio rendered = ReadAudio(Path("render.wav"));
    const size_t common = std::min(played.samples.size(), rendered.samples.size());
    EXPECT_TRUE(std::equal(played.samples.begin(), played.samples.begin() + common,
                           rendered.samples.begin()));
    fs::remove(out);
    fs::remove(Path("render.wav"));
  }
}

// A real drag down on the Out Gain dial while playing lowers what is heard
// from then on, and the host learns the new value from the plug-in.
TEST_F(KestHostViewTest, DraggingTheOutGainDialChangesTheOutput) {
  // A steady tone well below the clipper and the limiter, long enough to
  // drag during it.
  const int rate = 48000;
  std::vector<double> tone(static_cast<size_t>(rate) * 4 * 2);
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = 0.1 * std::sin(2 * M_PI * 440.0 * i / rate);
  const std::string quiet = Path("tone.wav");
  WriteAudio(quiet, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, tone);

  Start({"view", quiet, "--out", Path("out.wav")});
  const unsigned long window = WaitForWindow("tone.wav");
  ASSERT_NE(window, 0u) << Finish().err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The Out Gain dial's centre on the editor at its natural size; the
  // editor fills the window.
  mUser.DragDown(window, 461, 541, 150);
  const RunResult run = Finish();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("edited       Out Gain = -"));

  const Audio out = ReadAudio(Path("out.wav"));
  ASSERT_EQ(out.info.frames, 4 * rate);
  auto level = [&](double from, double to) {
    double peak = 0.0;
    for (auto i = static_cast<size_t>(from * rate) * 2; i < static_cast<size_t>(to * rate) * 2; ++i)
      peak = std::max(peak, std::fabs(out.samples[i]));
    return 20.0 * std::log10(peak);
  };
  // The gain moved by about 13 dB (150 of the dial's 344 pixels for 30 dB).
  EXPECT_LT(level(3.5, 4.0), level(0.1, 0.2) - 6.0);
}

TEST_F(KestHostViewTest, NoDisplayOrBadOptionsWriteNothing) {
  const std::string out = Path("out.wav");
  const std::string command = "env -u DISPLAY " + Quote(KestHostPath()) + " view " + Quote(mInput) +
                              " --out " + Quote(out) + " 2>" + Quote(Path("err"));
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadBytes(Path("err"));
  EXPECT_THAT(err, HasSubstr("X display"));
  EXPECT_THAT(err, HasSubstr("view"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(fs::exists(out));

  const std::vector<std::vector<std::string>> bad = {
      {"view"},
      {"view", mInput, out},
      {"view", mInput, "--out"},
      {"view", mInput, "--out", mInput},
      {"view", mInput, "--scale", "0"},
      {"view", mInput, "--loop=yes"},
      {"view", mInput, "--view", "levels"},
      {"view", mInput, "--set", "No Such=1"},
  };
  for (const auto& args : bad) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.back() << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr("kest-host view --help")) << args.back();
    EXPECT_FALSE(fs::exists(out)) << args.back();
  }
}

} // namespace
