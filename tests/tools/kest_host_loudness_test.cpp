// kest-host analyse and render --target-lufs, end to end. analyse is held to
// the EBU Tech 3341 and 3342 minimum requirements with their test signals
// synthesised here; the target search is judged by analyse, which measures
// the file it wrote and knows nothing of the search.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tools/support/audio_read.h"
#include "tools/support/json_value.h"
#include "tools/support/kest_host_run.h"

namespace {

namespace fs = std::filesystem;
using kest::test::Audio;
using kest::test::JsonValue;
using kest::test::ParseJson;
using kest::test::ReadAudio;
using kest::test::RunResult;
using ::testing::HasSubstr;

// One level, held for a time, of a test signal.
struct Segment {
  double dbfs;
  double seconds;
};

// Channel c of a frame of the signal at time t, at amplitude a.
using Wave = std::function<double(int c, double t, double a)>;

double Sine1k(int, double t, double a) {
  return a * std::sin(2 * M_PI * 1000.0 * t);
}

class KestHostLoudnessTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kest-host-loudness-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::string Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }

  RunResult Run(const std::vector<std::string>& args) const {
    return kest::test::RunKestHost(mDir, args, mDir);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mDir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A 32-bit float WAV of the segments, each channel c at its level plus
  // offsets[c] dB (absent: 0), or silent where offsets[c] is -inf.
  void Write(const std::string& name, const std::vector<Segment>& segments, int channels = 2,
             int rate = 48000, const Wave& wave = Sine1k, std::vector<double> offsets = {}) {
    offsets.resize(static_cast<size_t>(channels), 0.0);
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<double> frame(static_cast<size_t>(channels));
    int64_t n = 0;
    for (const Segment& s : segments) {
      const auto frames = static_cast<int64_t>(std::llround(s.seconds * rate));
      std::vector<double> block;
      block.reserve(static_cast<size_t>(frames * channels));
      for (int64_t i = 0; i < frames; ++i, ++n)
        for (int c = 0; c < channels; ++c) {
          const double level = s.dbfs + offsets[static_cast<size_t>(c)];
          block.push_back(std::isinf(level) ? 0.0
                                            : wave(c, static_cast<double>(n) / rate,
                                                   std::pow(10.0, level / 20.0)));
        }
      sf_writef_double(file, block.data(), frames);
    }
    sf_close(file);
  }

  // analyse --json of the files, parsed back; the files' entries in order.
  std::vector<JsonValue> Analyse(const std::vector<std::string>& names, int exitCode = 0) {
    std::vector<std::string> args = {"analyse", "--json"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    JsonValue document;
    try {
      document = ParseJson(run.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << run.out;
      return {};
    }
    EXPECT_EQ(document["files"].items.size(), names.size());
    return document["files"].items;
  }

  std::string mDir;
};

// EBU Tech 3341's synthetic signals: stereo 1 kHz sines (the 5.0 one on five
// channels), each to be read within 0.1 LU of its value.
TEST_F(KestHostLoudnessTest, Tech3341SignalsMeetTheMinimumRequirements) {
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    const char* figure; // which reading the case tests
    double expected;
  };
  std::vector<Segment> case9;
  for (int i = 0; i < 20; ++i) {
    case9.push_back({-20.0, 1.34});
    case9.push_back({-30.0, 1.66});
  }
  const std::vector<Case> cases = {
      {"case1.wav", {{-23.0, 20.0}}, "integrated_lufs", -23.0},
      {"case2.wav", {{-33.0, 20.0}}, "integrated_lufs", -33.0},
      {"case3.wav", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, "integrated_lufs", -23.0},
      {"case4.wav",
       {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}},
       "integrated_lufs",
       -23.0},
      {"case5.wav", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, "integrated_lufs", -23.0},
      // Short-term loudness stays at -23 once the 3 s window is full.
      {"case9.wav", case9, "max_short_term_lufs", -23.0},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    Write(c.name, c.segments);
    names.push_back(c.name);
  }
  // 5.0 in the WAV order: L and R at -28 dBFS, C at -24, Ls and Rs at -30.
  Write("case6.wav", {{-28.0, 20.0}}, 5, 48000, Sine1k, {0.0, 0.0, 4.0, -2.0, -2.0});
  names.push_back("case6.wav");

  const std::vector<JsonValue> files = Analyse(names);
  ASSERT_EQ(files.size(), names.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(files[i]["file"].text, cases[i].name);
    EXPECT_NEAR(files[i][cases[i].figure].number, cases[i].expected, 0.1) << cases[i].name;
  }
  EXPECT_NEAR(files[6]["integrated_lufs"].number, -23.0, 0.1) << "case6 (5.0)";
  EXPECT_EQ(files[6]["channels"].number, 5);
}

// EBU Tech 3342's synthetic signals: loudness range within 1 LU.
TEST_F(KestHostLoudnessTest, Tech3342SignalsMeetTheMinimumRequirements) {
  struct Case {
    std::vector<Segment> segments;
    double range;
  };
  const std::vector<Case> cases = {
      {{{-20.0, 20.0}, {-30.0, 20.0}}, 10.0},
      {{{-20.0, 20.0}, {-15.0, 20.0}}, 5.0},
      {{{-40.0, 20.0}, {-20.0, 20.0}}, 20.0},
      {{{-50.0, 20.0}, {-35.0, 20.0}, {-20.0, 20.0}, {-35.0, 20.0}, {-50.0, 20.0}}, 15.0},
  };
  std::vector<std::string> names;
  for (size_t i = 0; i < cases.size(); ++i) {
    names.push_back("lra" + std::to_string(i + 1) + ".wav");
    Write(names.back(), cases[i].segments);
  }
  const std::vector<JsonValue> files = Analyse(names);
  ASSERT_EQ(files.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(files[i]["loudness_range_lu"].number, cases[i].range, 1.0) << names[i];
}

// The maxima, peaks and counts from their definitions, on signals whose
// figures are known; mono, 5.1 and silence as the channel weights say.
TEST_F(KestHostLoudnessTest, PeaksMaximaAndChannelWeights) {
  // 1 s at -20 dBFS inside -36 dBFS: every 400 ms window inside the burst
  // reads -20; the loudest 3 s window holds the burst and 2 s around it.
  Write("burst.wav", {{-36.0, 4.0}, {-20.0, 1.0}, {-36.0, 4.0}});
  // A quarter-rate sine at 45 degrees: every sample at 0.707 of a 0.5 crest,
  // so the sample peak sits 3 dB under the true peak.
  Write("quarter.wav", {{-6.0206, 3.0}}, 2, 48000,
        [](int, double t, double a) { return a * std::sin(2 * M_PI * 12000.0 * t + M_PI / 4); });
  // Full scale square-ish: the positive and negative crests at and over 1.0.
  Write("over.wav", {{0.0, 1.0}}, 1, 44100,
        [](int, double t, double a) { return std::sin(2 * M_PI * 441.0 * t) >= 0 ? a : -a; });
  Write("mono.wav", {{-23.0, 5.0}}, 1);
  // 5.1: a surround at -23 dBFS reads 1.5 dB louder than a front channel
  // would; the LFE, loud as it is, does not count.
  Write("surround.wav", {{-23.0, 5.0}}, 6, 48000, Sine1k,
        {-INFINITY, -INFINITY, -INFINITY, 10.0, 0.0, -INFINITY});
  Write("silent.wav", {{-INFINITY, 5.0}});
  Write("septet.wav", {{-23.0, 1.0}}, 7);
  const std::vector<std::string> names = {"burst.wav",  "quarter.wav",  "over.wav",
                                          "mono.wav",   "surround.wav", "missing.wav",
                                          "silent.wav", "septet.wav"};
  const std::vector<JsonValue> f = Analyse(names, 1);
  ASSERT_EQ(f.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(f[i]["file"].text, names[i]);

  EXPECT_NEAR(f[0]["max_momentary_lufs"].number, -20.0, 0.1);
  const double shortTerm = 10 * std::log10((std::pow(10, -2.0) + 2 * std::pow(10, -3.6)) / 3);
  EXPECT_NEAR(f[0]["max_short_term_lufs"].number, shortTerm, 0.1);
  EXPECT_NEAR(f[0]["sample_peak_dbfs"].number, -20.0, 0.01);
  EXPECT_NEAR(f[0]["duration_seconds"].number, 9.0, 1e-9);

  // Tech 3341's true-peak tolerance: +0.2 / -0.4 dB.
  EXPECT_NEAR(f[1]["sample_peak_dbfs"].number, -9.03, 0.01);
  EXPECT_GE(f[1]["true_peak_dbtp"].number, -6.02 - 0.4);
  EXPECT_LE(f[1]["true_peak_dbtp"].number, -6.02 + 0.2);
  EXPECT_EQ(f[1]["true_peak_oversampling"].number, 8);
  EXPECT_NEAR(f[1]["plr_db"].number, f[1]["true_peak_dbtp"].number - f[1]["integrated_lufs"].number,
              1e-9);

  EXPECT_EQ(f[2]["samples_at_full_scale"].number, 44100);
  EXPECT_EQ(f[2]["sample_rate"].number, 44100);
  EXPECT_EQ(f[2]["channels"].number, 1);

  EXPECT_NEAR(f[3]["integrated_lufs"].number, -26.0, 0.1); // one channel counted once
  EXPECT_NEAR(f[4]["integrated_lufs"].number, -23.0 + 1.5 - 3.0, 0.1);
  EXPECT_THAT(f[5]["error"].text, HasSubstr("no such file"));

  for (const char* figure : {"integrated_lufs", "loudness_range_lu", "max_momentary_lufs",
                             "max_short_term_lufs", "sample_peak_dbfs", "true_peak_dbtp", "plr_db"})
    EXPECT_TRUE(f[6][figure].IsNull()) << figure;
  EXPECT_EQ(f[6]["samples_at_full_scale"].number, 0);
  EXPECT_THAT(f[7]["error"].text, HasSubstr("7 channels"));
}

// The table keeps the order given, puts an unreadable file on its own line
// among the others, lines the numbers up and ends with exit code 1.
TEST_F(KestHostLoudnessTest, TableKeepsTheOrderAndReportsFailuresOnTheirLines) {
  Write("loud.wav", {{-10.0, 2.0}});
  Write("quiet.wav", {{-40.0, 2.0}});
  Write("silence.wav", {{-INFINITY, 1.0}});
  const RunResult run = Run({"analyse", "quiet.wav", "nothing.wav", "loud.wav", "silence.wav"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("nothing.wav"));
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_GE(lines.size(), 6u) << run.out;
  EXPECT_THAT(lines[2], HasSubstr("quiet.wav"));
  EXPECT_THAT(lines[2], HasSubstr("-40.0"));
  EXPECT_THAT(lines[3], HasSubstr("nothing.wav"));
  EXPECT_THAT(lines[3], HasSubstr("cannot be measured"));
  EXPECT_THAT(lines[4], HasSubstr("loud.wav"));
  EXPECT_THAT(lines[5], HasSubstr("-inf"));
  // The integrated loudness ends in the same column on every measured line.
  const size_t column = lines[0].find("LUFS-I") + 6;
  for (size_t i : {2u, 4u, 5u})
    EXPECT_EQ(lines[i].find_first_of(' ', lines[i].find_first_not_of(' ', column - 7)), column)
        << lines[i];
  EXPECT_EQ(Run({"analyse"}).exitCode, 2);
  EXPECT_THAT(Run({"analyse", "--help"}).out, HasSubstr("Usage: kest-host analyse FILE..."));
  EXPECT_THAT(Run({"help", "analyse"}).out, HasSubstr("Usage: kest-host analyse FILE..."));
  EXPECT_THAT(Run({"render", "--help"}).out, HasSubstr("--target-lufs L"));
}

// Programmes a few seconds long, with the character that makes a target easy
// or hard to reach through a clipper and a limiter.
std::vector<double> Sparse(int rate, double seconds) {
  // A decaying tom every 0.75 s over near silence: high crest factor.
  std::vector<double> s(static_cast<size_t>(rate * seconds) * 2);
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double since = std::fmod(t, 0.75);
    const double v = 0.7 * std::exp(-since / 0.08) *
                     std::sin(2 * M_PI * (90.0 + 200.0 * std::exp(-since / 0.02)) * since);
    s[2 * i] = v;
    s[2 * i + 1] = 0.9 * v;
  }
  return s;
}

std::vector<double> Dense(int rate, double seconds) {
  // Wide-band noise with a bass line, steady: a low crest factor.
  std::vector<double> s(static_cast<size_t>(rate * seconds) * 2);
  uint32_t noise = 2026;
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int c = 0; c < 2; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
      s[2 * i + static_cast<size_t>(c)] = 0.08 * white + 0.12 * std::sin(2 * M_PI * 55.0 * t + c);
    }
  }
  return s;
}

class KestHostTargetTest : public KestHostLoudnessTest {
protected:
  void WriteProgramme(const std::string& name, const std::vector<double>& samples) {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    info.channels = 2;
    info.samplerate = 48000;
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    sf_close(file);
  }
  std::vector<std::string> mUnreached;
};

// Every programme at every target, without and with a true-peak limit: OUT
// lands within 0.1 LU of the target and under the limit, as analyse measures
// it; or, where the In Gain's range cannot get there, exit 1 and no OUT.
TEST_F(KestHostTargetTest, ReachesTheTargetAsAnalyseMeasuresIt) {
  ASSERT_EQ(Run({"demo"}).exitCode, 0);
  fs::remove(Path("kest-demo-out.wav"));
  WriteProgramme("sparse.wav", Sparse(48000, 4.0));
  WriteProgramme("dense.wav", Dense(48000, 4.0));
  for (const char* programme : {"kest-demo-in.wav", "sparse.wav", "dense.wav"})
    for (double target : {-23.0, -16.0, -14.0, -9.0})
      for (double limit : {double(NAN), -1.0, -2.0}) {
        const std::string label = std::string(programme) + " at " + std::to_string(target) +
                                  (std::isnan(limit) ? "" : " under " + std::to_string(limit));
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"render", programme, "out.wav", "--target-lufs",
                                         std::to_string(target)};
        if (!std::isnan(limit)) {
          args.push_back("--max-true-peak");
          args.push_back(std::to_string(limit));
        }
        const RunResult run = Run(args);
        if (run.exitCode == 1) {
          EXPECT_THAT(run.err, HasSubstr("out of reach"));
          EXPECT_FALSE(fs::exists(Path("out.wav")));
          mUnreached.push_back(label);
          continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("pass 1 "));
        EXPECT_THAT(run.out, HasSubstr("chosen"));
        const std::vector<JsonValue> f = Analyse({"out.wav"});
        ASSERT_EQ(f.size(), 1u);
        EXPECT_NEAR(f[0]["integrated_lufs"].number, target, 0.1);
        if (!std::isnan(limit)) {
          EXPECT_LE(f[0]["true_peak_dbtp"].number, limit);
        }
        fs::remove(Path("out.wav"));
      }
  // The demo programme is mastered loud: at the In Gain's -12 dB it still
  // reads -22.5 LUFS, so -23 is out of reach. At -9 LUFS the clipper works
  // so hard on it that its peaks between the samples stay above -1 dBTP
  // however low the Ceiling goes. Everything else is reached.
  EXPECT_THAT(mUnreached,
              ::testing::UnorderedElementsAre("kest-demo-in.wav at -23.000000",
                                              "kest-demo-in.wav at -23.000000 under -1.000000",
                                              "kest-demo-in.wav at -23.000000 under -2.000000",
                                              "kest-demo-in.wav at -9.000000 under -1.000000",
                                              "kest-demo-in.wav at -9.000000 under -2.000000"));
}

// Targets no setting reaches: too quiet for the In Gain's -12 dB, silence,
// and a true-peak limit under what the Ceiling's range allows. Each ends
// with the closest pass, exit code 1 and no OUT, no state file, and no
// temporary left behind.
TEST_F(KestHostTargetTest, UnreachableTargetsWriteNothing) {
  WriteProgramme("dense.wav", Dense(48000, 3.0));
  WriteProgramme("silent.wav", std::vector<double>(48000 * 3 * 2, 0.0));
  const std::vector<std::vector<std::string>> cases = {
      {"dense.wav", "--target-lufs", "-60"},
      {"silent.wav", "--target-lufs", "-14"},
      {"dense.wav", "--target-lufs", "-9", "--max-true-peak", "-35"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", c[0], "out.wav", "--save-state", "out.state"};
    args.insert(args.end(), c.begin() + 1, c.end());
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << c[0] << " " << c[2];
    EXPECT_THAT(run.err, HasSubstr("closest pass gave"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"dense.wav", "silent.wav"}));
  }
  EXPECT_EQ(Run({"render", "dense.wav", "out.wav", "--max-true-peak", "-1"}).exitCode, 2);
  EXPECT_EQ(Run({"render", "dense.wav", "out.wav", "--target-lufs", "loud"}).exitCode, 2);
}

// The settings chosen, stored with --save-state, render the same samples
// through plain render. (Not the same bytes: a floating-point WAV's peak
// chunk holds the time it was written.)
TEST_F(KestHostTargetTest, SavedStateRendersTheChosenSettings) {
  WriteProgramme("dense.wav", Dense(48000, 3.0));
  const RunResult run = Run({"render", "dense.wav", "out.wav", "--target-lufs", "-12",
                             "--max-true-peak", "-1.5", "--save-state", "chosen.state"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Run({"render", "dense.wav", "again.wav", "--state", "chosen.state"}).exitCode, 0);
  const Audio chosen = ReadAudio(Path("out.wav"));
  const Audio again = ReadAudio(Path("again.wav"));
  EXPECT_EQ(chosen.info.frames, again.info.frames);
  EXPECT_EQ(chosen.info.format, again.info.format);
  EXPECT_EQ(chosen.samples, again.samples);
}

} // namespace
