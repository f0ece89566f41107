// Samples the host should never send, and what the chain makes of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "dsp/sample_chain.h"
#include "dsp/support/chain_fixture.h"

namespace kest {
namespace {

using test::ChainTest;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFloatMax = 3.4028234663852886e38;

TEST_F(ChainTest, NonFiniteSamplesBecomeZeroInBothPaths) {
  for (double clipper : {1.0, 0.0}) {
    for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
      ParameterSnapshot p = kParameterDefaults;
      p[kParamClipperEnabled] = clipper;
      p[kParamInGain] = 6.0;
      Start(p);
      Run(bad, 0.1);
      SCOPED_TRACE(testing::Message() << "clipper " << clipper << ", input " << bad);
      EXPECT_EQ(frame[kInput0], 0.0);
      EXPECT_EQ(frame[kPostClip0], 0.0);
      EXPECT_EQ(frame[kOutput0], 0.0);
      EXPECT_EQ(frame[kInput1], 0.1); // the other channel is untouched
      EXPECT_EQ(chain.limiter_gain, 1.0);
      EXPECT_EQ(frame[kLimitGR], 0.0);
    }
  }
}

TEST_F(ChainTest, HugeInputIsLimitedToFloatRangeBeforeTheInputGain) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamInGain] = 18.0;
  Start(p);
  Run(1e308, -std::numeric_limits<double>::max());
  EXPECT_EQ(frame[kInput0], 1e308); // the input reading keeps the value
  EXPECT_EQ(frame[kPostClip0], chain.clip_threshold);
  EXPECT_EQ(frame[kPostClip1], -chain.clip_threshold);
  const double y = chain.input_gain.current * kFloatMax;
  EXPECT_EQ(frame[kClipDepth], 20.0 * std::log10(y / chain.clip_threshold));
  EXPECT_TRUE(std::isfinite(frame[kClipDepth]));
}

TEST_F(ChainTest, HugeInputPassesTheBypassUnlimited) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = 0.0;
  Start(p);
  Run(1e308, -1e308);
  EXPECT_EQ(frame[kPostClip0], 1e308);
  EXPECT_EQ(frame[kPostClip1], -1e308);
  EXPECT_GT(chain.limiter_gain, 0.0);
  EXPECT_EQ(frame[kOutput0], chain.ceiling);
  EXPECT_EQ(frame[kOutput1], -chain.ceiling);
  // the reading is floored at 1e-12: 240 dB at most
  EXPECT_NEAR(frame[kLimitGR], 240.0, 1e-9);
}

TEST_F(ChainTest, SubnormalInputPassesAsAnyQuietSample) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  Start();
  Run(tiny, -std::numeric_limits<double>::min() / 3);
  EXPECT_EQ(frame[kPostClip0], tiny);
  EXPECT_EQ(frame[kClipDepth], 0.0);
  EXPECT_EQ(frame[kLimitGR], 0.0);
  EXPECT_EQ(chain.limiter_gain, 1.0);
  EXPECT_LE(frame[kOutput1], 0.0);
}

// Hostile samples with every ramp moving: parameter changes at random block
// edges, switches toggled inside running crossfades, resets in between.
TEST(SampleChainBadInput, InvariantsHoldUnderAnyMixOfSamplesAndRamps) {
  const uint32_t seed = 20240917;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const double hostile[] = {kNaN,
                            -kNaN,
                            kInf,
                            -kInf,
                            1e308,
                            -1e308,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            kFloatMax * 2,
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::min() / 7,
                            0.0,
                            -0.0,
                            1.0,
                            -0.9,
                            1e-300};
  const double lows[] = {-12.0, 0.0, -18.0, -18.0, -24.0, -18.0, 1.0};
  const double highs[] = {18.0, 12.0, 12.0, 0.0, 0.0, 0.0, 100.0};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, std::size(hostile) - 1);
  std::uniform_int_distribution<int> block_length(1, 200);
  std::uniform_int_distribution<int> channel_count(0, 2);

  SampleChain chain;
  chain.Prepare(44100.0);
  StageFrame frame{};
  ParameterSnapshot p = kParameterDefaults;
  for (int block = 0; block < 3000; ++block) {
    if (block % 700 == 699)
      chain.Prepare(unit(rng) < 0.5 ? 96000.0 : 8000.0);
    for (int i = 0; i <= kParamRelease; ++i)
      if (unit(rng) < 0.3)
        p[i] = lows[i] + unit(rng) * (highs[i] - lows[i]);
    if (unit(rng) < 0.3)
      p[kParamClipperEnabled] = unit(rng) < 0.5 ? 0.0 : 1.0;
    if (unit(rng) < 0.3)
      p[kParamLimiterEnabled] = unit(rng) < 0.5 ? 0.0 : 1.0;
    chain.UpdateParameters(p);
    const int n = channel_count(rng);
    const int frames = block_length(rng);
    for (int f = 0; f < frames; ++f) {
      const bool quiet = unit(rng) < 0.5;
      const double a = quiet ? 2.0 * unit(rng) - 1.0 : hostile[pick(rng)];
      const double b = quiet ? 2.0 * unit(rng) - 1.0 : hostile[pick(rng)];
      chain.ProcessFrame(frame, {a, b}, n);
      // built only when an assertion fails
      const auto where = [&] {
        return testing::Message() << "block " << block << " frame " << f << " inputs " << a << ", "
                                  << b << ", " << n << " channels";
      };
      for (double v : frame)
        ASSERT_TRUE(std::isfinite(v)) << where();
      ASSERT_GE(frame[kClipDepth], 0.0) << where();
      ASSERT_GE(frame[kLimitGR], 0.0) << where();
      ASSERT_GT(chain.limiter_gain, 0.0) << where();
      ASSERT_LE(chain.limiter_gain, 1.0) << where();
      for (const GainRamp* r : {&chain.clipper_mix, &chain.limiter_mix}) {
        ASSERT_GE(r->current, 0.0) << where();
        ASSERT_LE(r->current, 1.0) << where();
        if (r->remaining == 0) {
          ASSERT_TRUE(r->current == 0.0 || r->current == 1.0) << where();
        }
      }
      const double in[2] = {a, b};
      for (int j = 0; j < 2; ++j) {
        if (j >= n) {
          ASSERT_EQ(frame[kInput0 + j], 0.0) << where();
          ASSERT_EQ(frame[kPostClip0 + j], 0.0) << where();
          ASSERT_EQ(frame[kOutput0 + j], 0.0) << where();
        } else if (!std::isfinite(in[j])) {
          ASSERT_EQ(frame[kInput0 + j], 0.0) << where();
        }
        if (chain.limiter_mix.current == 1.0) {
          ASSERT_LE(std::fabs(frame[kOutput0 + j]), chain.ceiling) << where();
        }
      }
    }
  }
}

} // namespace
} // namespace kest
