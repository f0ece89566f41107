#include "analysis/spectrum_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace kest {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kFloorDb = -240.0;

using RecordAt = std::function<CaptureRecord(uint64_t position)>;

// A state fed `blocks` continuous blocks from `start`, records made by `at`.
AnalysisState fed_state(double rate, uint32_t channels, int blocks, const RecordAt& at,
                        uint64_t start = 0) {
  AnalysisState s;
  for (int b = 0; b < blocks; ++b) {
    CaptureBlock block{};
    const uint64_t first = start + static_cast<uint64_t>(b) * kCaptureBlockFrames;
    for (uint32_t i = 0; i < kCaptureBlockFrames; ++i)
      block.records[i] = at(first + i);
    block.start_position = first;
    block.generation = 1;
    block.sample_rate = rate;
    block.channel_count = channels;
    s.ProcessBlock(block);
  }
  return s;
}

// Full-scale sine exactly on `bin` of a 4096-point transform.
float sine_on_bin(double bin, uint64_t p, double amplitude = 1.0) {
  return static_cast<float>(amplitude *
                            std::sin(2.0 * kPi * bin * static_cast<double>(p % 4096) / 4096.0));
}

RecordAt input_sine(double bin) {
  return [bin](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = r.input[1] = sine_on_bin(bin, p);
    return r;
  };
}

// Index of the band with the loudest first stage.
std::size_t loudest_first(const SpectrumAnalyser& a) {
  return static_cast<std::size_t>(
      std::max_element(a.bands.begin(), a.bands.end(),
                       [](const SpectrumBand& x, const SpectrumBand& y) {
                         return x.level_first < y.level_first;
                       }) -
      a.bands.begin());
}

class SpectrumAnalyserTest : public ::testing::Test {
protected:
  // About 200 kB: keep it off the stack.
  std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();
};

TEST_F(SpectrumAnalyserTest, TablesAreMadeAtConstruction) {
  const SpectrumAnalyser& a = *analyser;
  EXPECT_EQ(a.bit_reversal[0], 0u);
  EXPECT_EQ(a.bit_reversal[1], 1024u);
  EXPECT_EQ(a.bit_reversal[3], 1536u);
  EXPECT_EQ(a.bit_reversal[2047], 2047u);
  EXPECT_EQ(a.bit_reversal[0x123], 0x624u);
  EXPECT_EQ(a.real_twiddle[0], std::complex<double>(1.0, 0.0));
  EXPECT_NEAR(a.real_twiddle[1024].real(), 0.0, 1e-15);
  EXPECT_EQ(a.real_twiddle[1024].imag(), -1.0);
  EXPECT_NEAR(a.real_twiddle[512].imag(), -std::sqrt(0.5), 1e-15);
  EXPECT_EQ(a.real_twiddle[2048].real(), -1.0);
  EXPECT_EQ(a.window[0], 0.0);
  EXPECT_EQ(a.window[2048], 1.0);
  EXPECT_DOUBLE_EQ(a.window[1024], 0.5);
  EXPECT_DOUBLE_EQ(a.window[3072], 0.5);
  EXPECT_EQ(a.bands.capacity(), 256u);
  EXPECT_TRUE(a.bands.empty());
  EXPECT_EQ(a.compute_count, 0u);
}

// exp(-2 pi i m / n) for m < n, in long double and independent of the
// analyser's tables.
struct DirectDft {
  int n;
  std::vector<long double> cos_table, sin_table;
  explicit DirectDft(int size) : n(size), cos_table(size), sin_table(size) {
    for (int m = 0; m < n; ++m) {
      const long double angle = -2.0L * 3.14159265358979323846264338327950288L * m / n;
      cos_table[m] = std::cos(angle);
      sin_table[m] = std::sin(angle);
    }
  }
  std::complex<double> Bin(const std::vector<std::complex<double>>& in, int k) const {
    long double re = 0, im = 0;
    for (int t = 0; t < n; ++t) {
      const int m = static_cast<int>((static_cast<int64_t>(t) * k) % n);
      const long double c = cos_table[m], s = sin_table[m];
      re += in[t].real() * c - in[t].imag() * s;
      im += in[t].real() * s + in[t].imag() * c;
    }
    return {static_cast<double>(re), static_cast<double>(im)};
  }
};

// Bins are around sqrt(4096) ~ 50 in size; a correct transform in doubles
// stays within a few 1e-13.
TEST_F(SpectrumAnalyserTest, TransformsMatchADirectDft) {
  const unsigned seed = 20240611;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);

  // The real 4096-point transform that compute uses, bins 0 to 2048.
  const DirectDft full(4096);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::complex<double>> in(4096);
    for (int t = 0; t < 4096; ++t) {
      in[t] = {round == 0 ? u(rng) : std::sin(0.37 * t) + 1e-3 * u(rng), 0.0};
      analyser->samples[t] = in[t].real();
    }
    analyser->Transform();
    double worst = 0.0;
    for (int k = 0; k <= 2048; ++k)
      worst = std::max(worst, std::abs(analyser->spectrum[k] - full.Bin(in, k)));
    EXPECT_LT(worst, 1e-11) << "real, round " << round;
  }

  // The complex 2048-point transform inside it, on complex input.
  const DirectDft half(2048);
  std::vector<std::complex<double>> in(2048);
  for (int t = 0; t < 2048; ++t) {
    in[t] = {u(rng), u(rng)};
    analyser->half_re[t] = in[t].real();
    analyser->half_im[t] = in[t].imag();
  }
  analyser->ComplexTransform();
  double worst = 0.0;
  for (int k = 0; k < 2048; ++k)
    worst =
        std::max(worst, std::abs(std::complex<double>(analyser->half_re[k], analyser->half_im[k]) -
                                 half.Bin(in, k)));
  EXPECT_LT(worst, 1e-11) << "complex";
}

TEST_F(SpectrumAnalyserTest, BandLayoutFollowsTheRate) {
  struct Case {
    double rate;
    std::size_t count;
    double first_centre;
    double last_centre;
  };
  const Case cases[] = {
      {48000.0, 159, 23.4375, std::sqrt(1706.0 * 1690.0) * 48000.0 / 4096.0},
      {96000.0, 138, 23.4375, -1.0},
      {44100.0, 161, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const AnalysisState s = fed_state(c.rate, 2, 40, input_sine(7));
    analyser->Compute(s, 0, s.next_position);
    ASSERT_EQ(analyser->bands.size(), c.count);
    if (c.first_centre > 0) {
      EXPECT_DOUBLE_EQ(analyser->bands.front().centre_frequency, c.first_centre);
    }
    if (c.last_centre > 0) {
      EXPECT_DOUBLE_EQ(analyser->bands.back().centre_frequency, c.last_centre);
    }
    EXPECT_NEAR(analyser->bands.back().centre_frequency, 19898.0, 400.0);
    for (std::size_t i = 1; i < analyser->bands.size(); ++i)
      EXPECT_LT(analyser->bands[i - 1].centre_frequency, analyser->bands[i].centre_frequency);
  }
}

TEST_F(SpectrumAnalyserTest, At22kTheBandsEndAtNyquist) {
  // Alternating samples: all the power sits in the top bins.
  const AnalysisState s = fed_state(22050.0, 1, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p % 2 ? -1.0f : 1.0f;
    return r;
  });
  analyser->Compute(s, 0, s.next_position);
  ASSERT_FALSE(analyser->bands.empty());
  const SpectrumBand& last = analyser->bands.back();
  EXPECT_LE(last.centre_frequency, 11025.0);
  EXPECT_GT(last.centre_frequency, 10500.0);
  EXPECT_GT(last.level_first, -10.0);
  EXPECT_EQ(loudest_first(*analyser), analyser->bands.size() - 1);
}

TEST_F(SpectrumAnalyserTest, LevelsAreBandAveragesOfPower) {
  struct Case {
    double bin;
    double level; // dB
  };
  // Bin 2 is a band of its own; bin 100 shares the band of bins 100..102
  // with half of its Hann leakage (1 + 1/4 over three bins).
  const Case cases[] = {{2, 0.0}, {100, 10.0 * std::log10(1.25 / 3.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin);
    const AnalysisState s = fed_state(48000.0, 2, 40, input_sine(c.bin));
    analyser->Compute(s, 0, s.next_position);
    const std::size_t i = loudest_first(*analyser);
    EXPECT_NEAR(analyser->bands[i].level_first, c.level, 1e-5);
    EXPECT_NEAR(analyser->bands[i].centre_frequency, c.bin * 48000.0 / 4096.0,
                0.02 * c.bin * 48000.0 / 4096.0);
    // The post-clip stage is silent: every band sits on the floor.
    for (const SpectrumBand& b : analyser->bands)
      EXPECT_NEAR(b.level_second, kFloorDb, 1e-9);
  }
  EXPECT_NEAR(10.0 * std::log10(1.25 / 3.0), -3.8, 0.01);
}

TEST_F(SpectrumAnalyserTest, PairsPickNeighbouringStages) {
  const AnalysisState s = fed_state(48000.0, 2, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = r.input[1] = sine_on_bin(2, p);
    r.post_clip[0] = r.post_clip[1] = sine_on_bin(2, p, 0.5);
    r.output[0] = r.output[1] = sine_on_bin(2, p, 0.25);
    return r;
  });
  const double half = 20.0 * std::log10(0.5);
  analyser->Compute(s, 0, s.next_position);
  EXPECT_NEAR(analyser->bands[0].level_first, 0.0, 1e-5);
  EXPECT_NEAR(analyser->bands[0].level_second, half, 1e-5);
  analyser->Compute(s, 1, s.next_position);
  EXPECT_NEAR(analyser->bands[0].level_first, half, 1e-5);
  EXPECT_NEAR(analyser->bands[0].level_second, 2 * half, 1e-5);
}

TEST_F(SpectrumAnalyserTest, MonoAndStereoWithEqualChannelsGiveEqualLevels) {
  const RecordAt noise = [](uint64_t p) {
    std::minstd_rand rng(static_cast<unsigned>(p) + 1);
    CaptureRecord r{};
    r.input[0] = r.input[1] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
    r.post_clip[0] = r.post_clip[1] = sine_on_bin(33, p);
    return r;
  };
  const AnalysisState mono = fed_state(48000.0, 1, 40, noise);
  const AnalysisState stereo = fed_state(48000.0, 2, 40, noise);
  analyser->Compute(mono, 0, mono.next_position);
  const std::vector<SpectrumBand> mono_bands = analyser->bands;
  analyser->Compute(stereo, 0, stereo.next_position);
  ASSERT_EQ(analyser->bands.size(), mono_bands.size());
  for (std::size_t i = 0; i < mono_bands.size(); ++i) {
    EXPECT_DOUBLE_EQ(analyser->bands[i].level_first, mono_bands[i].level_first) << i;
    EXPECT_DOUBLE_EQ(analyser->bands[i].level_second, mono_bands[i].level_second) << i;
  }
}

TEST_F(SpectrumAnalyserTest, MonoNeverReadsChannel1) {
  const AnalysisState s = fed_state(48000.0, 1, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[1] = sine_on_bin(50, p);
    return r;
  });
  analyser->Compute(s, 0, s.next_position);
  ASSERT_FALSE(analyser->bands.empty());
  for (const SpectrumBand& b : analyser->bands)
    EXPECT_NEAR(b.level_first, kFloorDb, 1e-9);
}

TEST_F(SpectrumAnalyserTest, FewerThan4096ValidSamplesGiveNoBands) {
  const RecordAt clipped = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = sine_on_bin(2, p);
    r.clip_depth = 3.0f;
    r.limit_gr = 4.0f;
    return r;
  };
  const AnalysisState full = fed_state(48000.0, 1, 32, clipped); // exactly 4096
  analyser->Compute(full, 0, full.next_position);
  EXPECT_EQ(analyser->bands.size(), 159u);
  EXPECT_EQ(analyser->window_clip_depth, 3.0f);

  const AnalysisState short_state = fed_state(48000.0, 1, 31, clipped);
  analyser->Compute(short_state, 0, short_state.next_position);
  EXPECT_TRUE(analyser->bands.empty());
  EXPECT_EQ(analyser->bands.capacity(), 256u);
  EXPECT_EQ(analyser->window_clip_depth, 0.0f);
  EXPECT_EQ(analyser->window_limiter_reduction, 0.0f);
}

TEST_F(SpectrumAnalyserTest, RatesWithoutBinFrequenciesGiveNoBands) {
  // A zero or vanishing rate still fills the ring (a NaN rate restarts every
  // block, so it is set by hand); the bands must not come from undefined
  // conversions.
  for (double rate : {0.0, std::nan(""), 1e-300}) {
    SCOPED_TRACE(rate);
    AnalysisState s = fed_state(std::isnan(rate) ? 48000.0 : rate, 2, 40, input_sine(3));
    s.sample_rate = rate;
    ASSERT_GE(s.valid_samples, 4096);
    analyser->Compute(s, 0, s.next_position);
    EXPECT_TRUE(analyser->bands.empty());
  }
}

TEST_F(SpectrumAnalyserTest, WindowMaximaCoverExactlyTheWindow) {
  const uint64_t end = 5000; // window 904 .. 4999
  const AnalysisState s = fed_state(48000.0, 2, 50, [](uint64_t p) {
    CaptureRecord r{};
    r.clip_depth = p == 903 ? 9.0f : (p == 904 ? 2.5f : (p == 2000 ? 1.0f : 0.0f));
    r.limit_gr = p == 5000 ? 8.0f : (p == 4999 ? 1.5f : 0.0f);
    return r;
  });
  analyser->Compute(s, 1, end);
  EXPECT_EQ(analyser->window_clip_depth, 2.5f);
  EXPECT_EQ(analyser->window_limiter_reduction, 1.5f);
}

TEST_F(SpectrumAnalyserTest, WindowAcrossTheRingWrapReadsTheRightFrames) {
  // The signal repeats every 4096 frames, so windows whose ends differ by a
  // multiple of 4096 see the same samples: one lies straight in the ring, the
  // other is split by the ring's end.
  const RecordAt at = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = sine_on_bin(3, p) + 0.5f * sine_on_bin(700, p);
    r.post_clip[0] = static_cast<float>(p % 4096) / 4096.0f;
    return r;
  };
  const AnalysisState plain = fed_state(48000.0, 1, 40, at); // end 5120, no wrap
  const uint64_t ring = plain.sample_ring.size();
  uint64_t start = 0;
  while ((start + 100 * 128) % 4096 != 5120 % 4096)
    start += ring; // the ring starts at index 0
  const AnalysisState wrapped = fed_state(48000.0, 1, 100, at, start);
  ASSERT_EQ(wrapped.restart_count, 1u);
  const uint64_t first_index = (wrapped.next_position - 4096) % ring;
  ASSERT_GT(first_index + 4096, ring); // the window is split

  analyser->Compute(plain, 0, plain.next_position);
  const std::vector<SpectrumBand> expected = analyser->bands;
  analyser->Compute(wrapped, 0, wrapped.next_position);
  ASSERT_EQ(analyser->bands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(analyser->bands[i].level_first, expected[i].level_first) << i;
    EXPECT_EQ(analyser->bands[i].level_second, expected[i].level_second) << i;
  }
}

TEST_F(SpectrumAnalyserTest, ComputeNeverOutgrowsTheReservedBandsFrom8k) {
  const auto* data = analyser->bands.data();
  for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                      96000.0, 176400.0, 192000.0, 384000.0, 768000.0}) {
    SCOPED_TRACE(rate);
    const AnalysisState s = fed_state(rate, 2, 40, input_sine(5));
    analyser->Compute(s, 0, s.next_position);
    EXPECT_FALSE(analyser->bands.empty());
    EXPECT_LE(analyser->bands.size(), 256u);
    EXPECT_EQ(analyser->bands.data(), data);
  }
}

} // namespace
} // namespace kest
