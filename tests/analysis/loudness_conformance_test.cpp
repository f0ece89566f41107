// The meter against the field's references: the EBU Tech 3341 minimum
// requirements that can be synthesised, and libebur128 on the same audio.
#include "analysis/loudness_meter.h"

#include "analysis/support/loudness_signal.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kest {
namespace {

using test::LevelSegment;
using test::LoudnessSignal;

struct Ebur128Deleter {
  // ebur128_destroy takes the address of the pointer, and the by-value parameter provides one
  // without touching the unique_ptr's own copy.
  void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using Ebur128 = std::unique_ptr<ebur128_state, Ebur128Deleter>;

struct Measured {
  double kest;
  double ebur128;
};

// Plays one signal into both meters in the same pass, so a difference in the results comes from
// the meters and not from the audio. The blocks are interleaved stereo: frame i starts at p + 2 *
// i, and libebur128 is given the number of frames, not of samples.
Measured MeasureBoth(LoudnessSignal& signal, double rate,
                     const std::vector<LevelSegment>& segments) {
  LoudnessMeter meter;
  meter.Prepare(rate);
  Ebur128 reference(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I));
  // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(reference);
  signal.Play(segments, [&](const double* p, int frames) {
    for (int i = 0; i < frames; ++i)
      meter.AddFrame(p + 2 * i, 2);
    ebur128_add_frames_double(reference.get(), p, static_cast<size_t>(frames));
  });
  double global = 0.0;
  EXPECT_EQ(ebur128_loudness_global(reference.get(), &global), EBUR128_SUCCESS);
  return {meter.IntegratedLoudness(), global};
}

struct Tech3341Case {
  std::string name;
  std::vector<LevelSegment> segments; // stereo 1 kHz sine, in phase
  double expected;                    // LUFS, +-0.1 LU
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const Tech3341Case& c, std::ostream* os) {
  *os << c.name;
}

class Tech3341 : public testing::TestWithParam<std::tuple<Tech3341Case, double>> {};

TEST_P(Tech3341, MeetsTheMinimumRequirementAndAgreesWithLibebur128) {
  const auto& [c, rate] = GetParam();
  LoudnessSignal sine = LoudnessSignal::Sine(rate, 1000.0);
  const Measured m = MeasureBoth(sine, rate, c.segments);
  EXPECT_NEAR(m.kest, c.expected, 0.1);
  EXPECT_NEAR(m.kest, m.ebur128, 0.05);
}

// Each segment is a level and a duration in seconds. In Case3 the ungated loudness is about -24.2,
// which puts the relative gate near -34.2 and drops the -36 passages. In Case4 the -72 passages
// also fall under the absolute gate of -70. Case5 has nothing gated: its energies average to -23.
const Tech3341Case kTech3341Cases[] = {
    {"Case1", {{-23.0, 20.0}}, -23.0},
    {"Case2", {{-33.0, 20.0}}, -33.0},
    {"Case3", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0},
    {"Case4", {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}, -23.0},
    {"Case5", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0},
};

INSTANTIATE_TEST_SUITE_P(LoudnessMeter, Tech3341,
                         testing::Combine(testing::ValuesIn(kTech3341Cases),
                                          testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const testing::TestParamInfo<Tech3341::ParamType>& info) {
                           // Test names may hold only letters, digits and underscores, so the rate
                           // is cast to int to lose its decimal point, giving Case3_44100 for
                           // example.
                           return std::get<0>(info.param).name + "_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

TEST(LoudnessMeterVsLibebur128, NoiseProgrammeWithLevelSteps) {
  // The -45 and -52 dB passages lie more than 10 LU below the rest, so the
  // relative gate decides what counts; the -90 dB one falls under the
  // absolute gate.
  const std::vector<LevelSegment> programme = {
      {-20.0, 30.0}, {-45.0, 30.0}, {-26.0, 40.0}, {-52.0, 25.0},
      {-30.0, 30.0}, {-90.0, 10.0}, {-18.0, 15.0}, {-35.0, 20.0},
  };
  for (double rate : {44100.0, 48000.0}) {
    // A fixed seed for each rate keeps the noise repeatable, and the trace prints it with a
    // failure.
    const uint64_t seed = 3341 + static_cast<uint64_t>(rate);
    SCOPED_TRACE(testing::Message() << "rate " << rate << ", seed " << seed);
    LoudnessSignal noise = LoudnessSignal::Noise(rate, seed);
    const Measured m = MeasureBoth(noise, rate, programme);
    // The programme has no published target, so agreement with libebur128 is the whole check.
    EXPECT_NEAR(m.kest, m.ebur128, 0.05);
  }
}

} // namespace
} // namespace kest
