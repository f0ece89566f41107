#include "analysis/spectrum_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
AnalysisState FedState(double rate, uint32_t channels, int blocks, const RecordAt& at,
                       uint64_t start = 0) {
  AnalysisState s;
  for (int b = 0; b < blocks; ++b) {
    CaptureBlock block{};
    const uint64_t first = start + static_cast<uint64_t>(b) * kCaptureBlockFrames;
    for (uint32_t i = 0; i < kCaptureBlockFrames; ++i)
      block.records[i] = at(first + i);
    block.startPosition = first;
    block.generation = 1;
    block.sampleRate = rate;
    block.channelCount = channels;
    s.ProcessBlock(block);
  }
  return s;
}

// Full-scale sine exactly on `bin` of a 4096-point transform.
float SineOnBin(double bin, uint64_t p, double amplitude = 1.0) {
  return static_cast<float>(amplitude *
                            std::sin(2.0 * kPi * bin * static_cast<double>(p % 4096) / 4096.0));
}

RecordAt InputSine(double bin) {
  return [bin](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = r.input[1] = SineOnBin(bin, p);
    return r;
  };
}

// Index of the band with the loudest first stage.
std::size_t LoudestFirst(const SpectrumAnalyser& a) {
  return static_cast<std::size_t>(
      std::max_element(a.mBands.begin(), a.mBands.end(),
                       [](const SpectrumBand& x, const SpectrumBand& y) {
                         return x.levelFirst < y.levelFirst;
                       }) -
      a.mBands.begin());
}

class SpectrumAnalyserTest : public ::testing::Test {
protected:
  // About 200 kB: keep it off the stack.
  std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();
};

TEST_F(SpectrumAnalyserTest, TablesAreMadeAtConstruction) {
  const SpectrumAnalyser& a = *analyser;
  EXPECT_EQ(a.mBitReversal[0], 0u);
  EXPECT_EQ(a.mBitReversal[1], 1024u);
  EXPECT_EQ(a.mBitReversal[3], 1536u);
  EXPECT_EQ(a.mBitReversal[2047], 2047u);
  EXPECT_EQ(a.mBitReversal[0x123], 0x624u);
  EXPECT_EQ(a.mRealTwiddle[0], std::complex<double>(1.0, 0.0));
  EXPECT_NEAR(a.mRealTwiddle[1024].real(), 0.0, 1e-15);
  EXPECT_EQ(a.mRealTwiddle[1024].imag(), -1.0);
  EXPECT_NEAR(a.mRealTwiddle[512].imag(), -std::sqrt(0.5), 1e-15);
  EXPECT_EQ(a.mRealTwiddle[2048].real(), -1.0);
  EXPECT_EQ(a.mWindow[0], 0.0);
  EXPECT_EQ(a.mWindow[2048], 1.0);
  EXPECT_DOUBLE_EQ(a.mWindow[1024], 0.5);
  EXPECT_DOUBLE_EQ(a.mWindow[3072], 0.5);
  EXPECT_EQ(a.mBands.capacity(), 256u);
  EXPECT_TRUE(a.mBands.empty());
  EXPECT_EQ(a.mComputeCount, 0u);
}

// exp(-2 pi i m / n) for m < n, in long double and independent of the
// analyser's tables.
struct DirectDft {
  int mN;
  std::vector<long double> mCosTable, mSinTable;
  explicit DirectDft(int size) : mN(size), mCosTable(size), mSinTable(size) {
    for (int m = 0; m < mN; ++m) {
      const long double angle = -2.0L * 3.14159265358979323846264338327950288L * m / mN;
      mCosTable[m] = std::cos(angle);
      mSinTable[m] = std::sin(angle);
    }
  }
  std::complex<double> Bin(const std::vector<std::complex<double>>& in, int k) const {
    long double re = 0, im = 0;
    for (int t = 0; t < mN; ++t) {
      const int m = static_cast<int>((static_cast<int64_t>(t) * k) % mN);
      const long double c = mCosTable[m], s = mSinTable[m];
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
      analyser->mSamples[t] = in[t].real();
    }
    analyser->Transform();
    double worst = 0.0;
    for (int k = 0; k <= 2048; ++k)
      worst = std::max(worst, std::abs(analyser->mSpectrum[k] - full.Bin(in, k)));
    EXPECT_LT(worst, 1e-11) << "real, round " << round;
  }

  // The complex 2048-point transform inside it, on complex input.
  const DirectDft half(2048);
  std::vector<std::complex<double>> in(2048);
  for (int t = 0; t < 2048; ++t) {
    in[t] = {u(rng), u(rng)};
    analyser->mHalfRe[t] = in[t].real();
    analyser->mHalfIm[t] = in[t].imag();
  }
  analyser->ComplexTransform();
  double worst = 0.0;
  for (int k = 0; k < 2048; ++k)
    worst =
        std::max(worst, std::abs(std::complex<double>(analyser->mHalfRe[k], analyser->mHalfIm[k]) -
                                 half.Bin(in, k)));
  EXPECT_LT(worst, 1e-11) << "complex";
}

TEST_F(SpectrumAnalyserTest, BandLayoutFollowsTheRate) {
  struct Case {
    double rate;
    std::size_t count;
    double firstCentre;
    double lastCentre;
  };
  const Case cases[] = {
      {48000.0, 159, 23.4375, std::sqrt(1706.0 * 1690.0) * 48000.0 / 4096.0},
      {96000.0, 138, 23.4375, -1.0},
      {44100.0, 161, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const AnalysisState s = FedState(c.rate, 2, 40, InputSine(7));
    analyser->Compute(s, 0, s.mNextPosition);
    ASSERT_EQ(analyser->mBands.size(), c.count);
    if (c.firstCentre > 0) {
      EXPECT_DOUBLE_EQ(analyser->mBands.front().centreFrequency, c.firstCentre);
    }
    if (c.lastCentre > 0) {
      EXPECT_DOUBLE_EQ(analyser->mBands.back().centreFrequency, c.lastCentre);
    }
    EXPECT_NEAR(analyser->mBands.back().centreFrequency, 19898.0, 400.0);
    for (std::size_t i = 1; i < analyser->mBands.size(); ++i)
      EXPECT_LT(analyser->mBands[i - 1].centreFrequency, analyser->mBands[i].centreFrequency);
  }
}

TEST_F(SpectrumAnalyserTest, At22kTheBandsEndAtNyquist) {
  // Alternating samples: all the power sits in the top bins.
  const AnalysisState s = FedState(22050.0, 1, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = p % 2 ? -1.0f : 1.0f;
    return r;
  });
  analyser->Compute(s, 0, s.mNextPosition);
  ASSERT_FALSE(analyser->mBands.empty());
  const SpectrumBand& last = analyser->mBands.back();
  EXPECT_LE(last.centreFrequency, 11025.0);
  EXPECT_GT(last.centreFrequency, 10500.0);
  EXPECT_GT(last.levelFirst, -10.0);
  EXPECT_EQ(LoudestFirst(*analyser), analyser->mBands.size() - 1);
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
    const AnalysisState s = FedState(48000.0, 2, 40, InputSine(c.bin));
    analyser->Compute(s, 0, s.mNextPosition);
    const std::size_t i = LoudestFirst(*analyser);
    EXPECT_NEAR(analyser->mBands[i].levelFirst, c.level, 1e-5);
    EXPECT_NEAR(analyser->mBands[i].centreFrequency, c.bin * 48000.0 / 4096.0,
                0.02 * c.bin * 48000.0 / 4096.0);
    // The post-clip stage is silent: every band sits on the floor.
    for (const SpectrumBand& b : analyser->mBands)
      EXPECT_NEAR(b.levelSecond, kFloorDb, 1e-9);
  }
  EXPECT_NEAR(10.0 * std::log10(1.25 / 3.0), -3.8, 0.01);
}

TEST_F(SpectrumAnalyserTest, PairsPickNeighbouringStages) {
  const AnalysisState s = FedState(48000.0, 2, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = r.input[1] = SineOnBin(2, p);
    r.postClip[0] = r.postClip[1] = SineOnBin(2, p, 0.5);
    r.output[0] = r.output[1] = SineOnBin(2, p, 0.25);
    return r;
  });
  const double half = 20.0 * std::log10(0.5);
  analyser->Compute(s, 0, s.mNextPosition);
  EXPECT_NEAR(analyser->mBands[0].levelFirst, 0.0, 1e-5);
  EXPECT_NEAR(analyser->mBands[0].levelSecond, half, 1e-5);
  analyser->Compute(s, 1, s.mNextPosition);
  EXPECT_NEAR(analyser->mBands[0].levelFirst, half, 1e-5);
  EXPECT_NEAR(analyser->mBands[0].levelSecond, 2 * half, 1e-5);
}

TEST_F(SpectrumAnalyserTest, MonoAndStereoWithEqualChannelsGiveEqualLevels) {
  const RecordAt noise = [](uint64_t p) {
    std::minstd_rand rng(static_cast<unsigned>(p) + 1);
    CaptureRecord r{};
    r.input[0] = r.input[1] = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
    r.postClip[0] = r.postClip[1] = SineOnBin(33, p);
    return r;
  };
  const AnalysisState mono = FedState(48000.0, 1, 40, noise);
  const AnalysisState stereo = FedState(48000.0, 2, 40, noise);
  analyser->Compute(mono, 0, mono.mNextPosition);
  const std::vector<SpectrumBand> mono_bands = analyser->mBands;
  analyser->Compute(stereo, 0, stereo.mNextPosition);
  ASSERT_EQ(analyser->mBands.size(), mono_bands.size());
  for (std::size_t i = 0; i < mono_bands.size(); ++i) {
    EXPECT_DOUBLE_EQ(analyser->mBands[i].levelFirst, mono_bands[i].levelFirst) << i;
    EXPECT_DOUBLE_EQ(analyser->mBands[i].levelSecond, mono_bands[i].levelSecond) << i;
  }
}

TEST_F(SpectrumAnalyserTest, MonoNeverReadsChannel1) {
  const AnalysisState s = FedState(48000.0, 1, 40, [](uint64_t p) {
    CaptureRecord r{};
    r.input[1] = SineOnBin(50, p);
    return r;
  });
  analyser->Compute(s, 0, s.mNextPosition);
  ASSERT_FALSE(analyser->mBands.empty());
  for (const SpectrumBand& b : analyser->mBands)
    EXPECT_NEAR(b.levelFirst, kFloorDb, 1e-9);
}

TEST_F(SpectrumAnalyserTest, FewerThan4096ValidSamplesGiveNoBands) {
  const RecordAt clipped = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = SineOnBin(2, p);
    r.clipDepth = 3.0f;
    r.limitGr = 4.0f;
    return r;
  };
  const AnalysisState full = FedState(48000.0, 1, 32, clipped); // exactly 4096
  analyser->Compute(full, 0, full.mNextPosition);
  EXPECT_EQ(analyser->mBands.size(), 159u);
  EXPECT_EQ(analyser->mWindowClipDepth, 3.0f);

  const AnalysisState short_state = FedState(48000.0, 1, 31, clipped);
  analyser->Compute(short_state, 0, short_state.mNextPosition);
  EXPECT_TRUE(analyser->mBands.empty());
  EXPECT_EQ(analyser->mBands.capacity(), 256u);
  EXPECT_EQ(analyser->mWindowClipDepth, 0.0f);
  EXPECT_EQ(analyser->mWindowLimiterReduction, 0.0f);
}

TEST_F(SpectrumAnalyserTest, RatesWithoutBinFrequenciesGiveNoBands) {
  // A zero or vanishing rate still fills the ring (a NaN rate restarts every
  // block, so it is set by hand); the bands must not come from undefined
  // conversions.
  for (double rate : {0.0, std::nan(""), 1e-300}) {
    SCOPED_TRACE(rate);
    AnalysisState s = FedState(std::isnan(rate) ? 48000.0 : rate, 2, 40, InputSine(3));
    s.mSampleRate = rate;
    ASSERT_GE(s.mValidSamples, 4096);
    analyser->Compute(s, 0, s.mNextPosition);
    EXPECT_TRUE(analyser->mBands.empty());
  }
}

TEST_F(SpectrumAnalyserTest, WindowMaximaCoverExactlyTheWindow) {
  const uint64_t end = 5000; // window 904 .. 4999
  const AnalysisState s = FedState(48000.0, 2, 50, [](uint64_t p) {
    CaptureRecord r{};
    r.clipDepth = p == 903 ? 9.0f : (p == 904 ? 2.5f : (p == 2000 ? 1.0f : 0.0f));
    r.limitGr = p == 5000 ? 8.0f : (p == 4999 ? 1.5f : 0.0f);
    return r;
  });
  analyser->Compute(s, 1, end);
  EXPECT_EQ(analyser->mWindowClipDepth, 2.5f);
  EXPECT_EQ(analyser->mWindowLimiterReduction, 1.5f);
}

TEST_F(SpectrumAnalyserTest, WindowAcrossTheRingWrapReadsTheRightFrames) {
  // The signal repeats every 4096 frames, so windows whose ends differ by a
  // multiple of 4096 see the same samples: one lies straight in the ring, the
  // other is split by the ring's end.
  const RecordAt at = [](uint64_t p) {
    CaptureRecord r{};
    r.input[0] = SineOnBin(3, p) + 0.5f * SineOnBin(700, p);
    r.postClip[0] = static_cast<float>(p % 4096) / 4096.0f;
    return r;
  };
  const AnalysisState plain = FedState(48000.0, 1, 40, at); // end 5120, no wrap
  const uint64_t ring = plain.mSampleRing.size();
  uint64_t start = 0;
  while ((start + 100 * 128) % 4096 != 5120 % 4096)
    start += ring; // the ring starts at index 0
  const AnalysisState wrapped = FedState(48000.0, 1, 100, at, start);
  ASSERT_EQ(wrapped.mRestartCount, 1u);
  const uint64_t first_index = (wrapped.mNextPosition - 4096) % ring;
  ASSERT_GT(first_index + 4096, ring); // the window is split

  analyser->Compute(plain, 0, plain.mNextPosition);
  const std::vector<SpectrumBand> expected = analyser->mBands;
  analyser->Compute(wrapped, 0, wrapped.mNextPosition);
  ASSERT_EQ(analyser->mBands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(analyser->mBands[i].levelFirst, expected[i].levelFirst) << i;
    EXPECT_EQ(analyser->mBands[i].levelSecond, expected[i].levelSecond) << i;
  }
}

TEST_F(SpectrumAnalyserTest, ComputeNeverOutgrowsTheReservedBandsFrom8k) {
  const auto* data = analyser->mBands.data();
  for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                      96000.0, 176400.0, 192000.0, 384000.0, 768000.0}) {
    SCOPED_TRACE(rate);
    const AnalysisState s = FedState(rate, 2, 40, InputSine(5));
    analyser->Compute(s, 0, s.mNextPosition);
    EXPECT_FALSE(analyser->mBands.empty());
    EXPECT_LE(analyser->mBands.size(), 256u);
    EXPECT_EQ(analyser->mBands.data(), data);
  }
}

// The same bits, compared as bits.
uint64_t Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Every path the processor has must give the plain path's bits: the wider
// ones only regroup the same operations into lanes.
TEST_F(SpectrumAnalyserTest, EveryPathGivesThePlainPathsBits) {
  using Path = SpectrumAnalyser::Path;
  std::vector<Path> wide;
  for (Path p : {Path::kSse2, Path::kAvx2})
    if (SpectrumAnalyser::Supports(p))
      wide.push_back(p);
  ASSERT_FALSE(wide.empty());
  EXPECT_TRUE(SpectrumAnalyser::Supports(analyser->mPath));

  // Noise per stage and channel, so that a stage or channel read in the
  // wrong place shows.
  const auto noise = [](uint64_t p, int field) {
    std::minstd_rand rng(static_cast<unsigned>(p * 8 + static_cast<uint64_t>(field)) + 1);
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  };
  struct Signal {
    const char* name;
    std::function<float(uint64_t, int)> sample;
  };
  const Signal signals[] = {
      {"noise", noise},
      {"sine and a little noise",
       [&](uint64_t p, int field) {
         return SineOnBin(3.5 + field, p, 0.9) + 1e-4f * noise(p, field);
       }},
      {"subnormal", [&](uint64_t p, int field) { return noise(p, field) > 0.5f ? 1e-40f : 0.0f; }},
      {"largest float",
       [&](uint64_t p, int field) { return noise(p, field) > 0.0f ? 3.4e38f : -3.4e38f; }},
      {"offset", [](uint64_t, int field) { return 0.25f * static_cast<float>(field + 1); }},
  };
  auto other = std::make_unique<SpectrumAnalyser>();
  for (const Signal& signal : signals)
    for (uint32_t channels : {1u, 2u}) {
      const AnalysisState s = FedState(44100.0, channels, 90, [&](uint64_t p) {
        CaptureRecord r{};
        for (int c = 0; c < 2; ++c) {
          r.input[c] = signal.sample(p, c);
          r.postClip[c] = signal.sample(p, 2 + c);
          r.output[c] = signal.sample(p, 4 + c);
        }
        r.clipDepth = 3.0f * noise(p, 6);
        r.limitGr = 3.0f * noise(p, 7);
        return r;
      });
      // The newest window and one that the ring's end splits.
      const uint64_t ring = s.mSampleRing.size();
      const uint64_t split = s.mNextPosition / ring * ring + 1001;
      ASSERT_LT(split, s.mNextPosition);
      for (int pair : {0, 1})
        for (uint64_t end : {s.mNextPosition, split}) {
          SCOPED_TRACE(::testing::Message() << signal.name << ", " << channels << " channels, pair "
                                            << pair << ", end " << end);
          analyser->mPath = Path::kPlain;
          analyser->Compute(s, pair, end);
          ASSERT_EQ(analyser->mBands.size(), 161u);
          for (Path path : wide) {
            other->mPath = path;
            other->Compute(s, pair, end);
            ASSERT_EQ(other->mBands.size(), analyser->mBands.size());
            EXPECT_EQ(other->mWindowClipDepth, analyser->mWindowClipDepth);
            EXPECT_EQ(other->mWindowLimiterReduction, analyser->mWindowLimiterReduction);
            for (std::size_t i = 0; i < other->mBands.size(); ++i) {
              const SpectrumBand &a = analyser->mBands[i], &b = other->mBands[i];
              ASSERT_EQ(Bits(b.centreFrequency), Bits(a.centreFrequency)) << "band " << i;
              ASSERT_EQ(Bits(b.levelFirst), Bits(a.levelFirst))
                  << "path " << static_cast<int>(path) << " band " << i;
              ASSERT_EQ(Bits(b.levelSecond), Bits(a.levelSecond))
                  << "path " << static_cast<int>(path) << " band " << i;
            }
          }
        }
    }

  // The transforms on their own.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& x : analyser->mSamples)
    x = u(rng);
  other->mSamples = analyser->mSamples;
  analyser->mPath = Path::kPlain;
  analyser->Transform();
  for (Path path : wide) {
    SCOPED_TRACE(static_cast<int>(path));
    other->mPath = path;
    other->Transform();
    for (int k = 0; k <= 2048; ++k) {
      ASSERT_EQ(Bits(other->mSpectrum[k].real()), Bits(analyser->mSpectrum[k].real())) << k;
      ASSERT_EQ(Bits(other->mSpectrum[k].imag()), Bits(analyser->mSpectrum[k].imag())) << k;
    }
  }
  std::vector<double> re(2048), im(2048);
  for (int t = 0; t < 2048; ++t) {
    re[t] = u(rng);
    im[t] = u(rng);
  }
  std::copy(re.begin(), re.end(), analyser->mHalfRe.begin());
  std::copy(im.begin(), im.end(), analyser->mHalfIm.begin());
  analyser->ComplexTransform();
  for (Path path : wide) {
    SCOPED_TRACE(static_cast<int>(path));
    other->mPath = path;
    std::copy(re.begin(), re.end(), other->mHalfRe.begin());
    std::copy(im.begin(), im.end(), other->mHalfIm.begin());
    other->ComplexTransform();
    for (int k = 0; k < 2048; ++k) {
      ASSERT_EQ(Bits(other->mHalfRe[k]), Bits(analyser->mHalfRe[k])) << k;
      ASSERT_EQ(Bits(other->mHalfIm[k]), Bits(analyser->mHalfIm[k])) << k;
    }
  }
}

// The window is read in one pass, four frames at a time, from the ring index
// of its first frame to the ring's end and on from index 0: wherever the
// ring's end splits it, every frame lands in its place and counts for the
// maxima.
TEST_F(SpectrumAnalyserTest, WindowSplitAnywhereByTheRingsEndReadsEveryFrame) {
  // Depends on p mod 4096 only, so a window straight in the ring with the
  // same phase holds the same samples. Noise per stage and channel; the
  // maxima sit at the last frame of the first run and the first of the
  // second (the window's first frame when there is no second run).
  const auto at = [](uint64_t clip_peak, uint64_t limiter_peak) {
    return [=](uint64_t p) {
      std::minstd_rand rng(static_cast<unsigned>(p % 4096) + 1);
      std::uniform_real_distribution<float> u(-1.0f, 1.0f);
      CaptureRecord r{};
      for (int c = 0; c < 2; ++c) {
        r.input[c] = u(rng);
        r.postClip[c] = u(rng);
        r.output[c] = u(rng);
      }
      r.clipDepth = p % 4096 == clip_peak ? 5.0f : 0.5f + 0.5f * u(rng);
      r.limitGr = p % 4096 == limiter_peak ? 6.0f : 0.5f + 0.5f * u(rng);
      return r;
    };
  };
  const uint64_t ring = FedState(48000.0, 2, 1, InputSine(1)).mSampleRing.size();
  auto straight = std::make_unique<SpectrumAnalyser>();
  for (uint64_t first_run : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 2049u, 4095u, 4096u}) {
    SCOPED_TRACE(::testing::Message() << "first run " << first_run);
    // 40 blocks from `start` end at start + 5120, so the window starts at
    // start + 1024, first_run frames before the ring's end.
    const uint64_t start = ring - first_run - 1024;
    const uint64_t window_start = start + 1024;
    const auto records =
        at((window_start + first_run - 1) % 4096, (window_start + first_run) % 4096);
    const AnalysisState split = FedState(48000.0, 2, 40, records, start);
    ASSERT_EQ((split.mNextPosition - 4096) % ring, ring - first_run);
    const AnalysisState plain = FedState(48000.0, 2, 40, records, start % 4096);
    ASSERT_LE((plain.mNextPosition - 4096) % ring + 4096, ring);
    for (int pair : {0, 1}) {
      SCOPED_TRACE(pair);
      analyser->Compute(split, pair, split.mNextPosition);
      straight->Compute(plain, pair, plain.mNextPosition);
      EXPECT_EQ(analyser->mWindowClipDepth, 5.0f);
      EXPECT_EQ(analyser->mWindowLimiterReduction, 6.0f);
      ASSERT_EQ(analyser->mBands.size(), straight->mBands.size());
      for (std::size_t i = 0; i < straight->mBands.size(); ++i) {
        ASSERT_EQ(analyser->mBands[i].levelFirst, straight->mBands[i].levelFirst) << i;
        ASSERT_EQ(analyser->mBands[i].levelSecond, straight->mBands[i].levelSecond) << i;
      }
    }
  }
}

} // namespace
} // namespace kest
