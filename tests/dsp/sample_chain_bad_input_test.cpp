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
// The largest finite float, held as a double; the clipper path limits its input to this magnitude.
constexpr double kFloatMax = 3.4028234663852886e38;

// A NaN that got into the limiter gain would stay there, because release multiplies the old gain.
// The check therefore has to work with the clipper on and with it bypassed.
TEST_F(ChainTest, NonFiniteSamplesBecomeZeroInBothPaths) {
  for (double clipper : {1.0, 0.0}) {
    for (double bad : {kNaN, -kNaN, kInf, -kInf}) {
      ParameterSnapshot p = kParameterDefaults;
      p[kParamClipperEnabled] = clipper;
      p[kParamInGain] = 6.0;
      Start(p);
      Run(bad, 0.1);
      SCOPED_TRACE(testing::Message() << "clipper " << clipper << ", input " << bad);
      EXPECT_EQ(mFrame[kInput0], 0.0);
      EXPECT_EQ(mFrame[kPostClip0], 0.0);
      EXPECT_EQ(mFrame[kOutput0], 0.0);
      EXPECT_EQ(mFrame[kInput1], 0.1); // the other channel is untouched
      // The bad sample must not count as a peak. What remains is 0.1, or about 0.2 after the 6 dB
      // input gain, well below the limiter threshold of about 0.596.
      EXPECT_EQ(mChain.mLimiterGain, 1.0);
      EXPECT_EQ(mFrame[kLimitGR], 0.0);
    }
  }
}

// 18 dB is a factor of about 7.94, so 1e308 times the gain would overflow to infinity. Limited to
// about 3.4e38 first, the product is about 2.7e39 and the clip depth a finite 790 dB or so.
TEST_F(ChainTest, HugeInputIsLimitedToFloatRangeBeforeTheInputGain) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamInGain] = 18.0;
  Start(p);
  Run(1e308, -std::numeric_limits<double>::max());
  EXPECT_EQ(mFrame[kInput0], 1e308); // the input reading keeps the value
  EXPECT_EQ(mFrame[kPostClip0], mChain.mClipThreshold);
  EXPECT_EQ(mFrame[kPostClip1], -mChain.mClipThreshold);
  const double y = mChain.mInputGain.mCurrent * kFloatMax;
  EXPECT_EQ(mFrame[kClipDepth], 20.0 * std::log10(y / mChain.mClipThreshold));
  EXPECT_TRUE(std::isfinite(mFrame[kClipDepth]));
}

TEST_F(ChainTest, HugeInputPassesTheBypassUnlimited) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = 0.0;
  Start(p);
  Run(1e308, -1e308);
  EXPECT_EQ(mFrame[kPostClip0], 1e308);
  EXPECT_EQ(mFrame[kPostClip1], -1e308);
  // The gain needed is about 0.596 / 1e308, or 6e-309, which is subnormal but still above zero.
  // Zero would be a dead end, since release multiplies the gain and could not raise it again.
  EXPECT_GT(mChain.mLimiterGain, 0.0);
  EXPECT_EQ(mFrame[kOutput0], mChain.mCeiling);
  EXPECT_EQ(mFrame[kOutput1], -mChain.mCeiling);
  // the reading is floored at 1e-12: 240 dB at most
  EXPECT_NEAR(mFrame[kLimitGR], 240.0, 1e-9);
}

TEST_F(ChainTest, SubnormalInputPassesAsAnyQuietSample) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  Start();
  Run(tiny, -std::numeric_limits<double>::min() / 3);
  // The smallest positive double has to come through unchanged: the test for bad samples removes
  // NaN and infinity, not tiny values.
  EXPECT_EQ(mFrame[kPostClip0], tiny);
  EXPECT_EQ(mFrame[kClipDepth], 0.0);
  EXPECT_EQ(mFrame[kLimitGR], 0.0);
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
  // Only the sign is checked here, and zero is accepted too.
  EXPECT_LE(mFrame[kOutput1], 0.0);
}

// Hostile samples with every ramp moving: parameter changes at random block
// edges, switches toggled inside running crossfades, resets in between.
TEST(SampleChainBadInput, InvariantsHoldUnderAnyMixOfSamplesAndRamps) {
  // The trace prints the seed, so a failing run can be repeated with the same standard library;
  // the distributions may give other values in another one.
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
  // Both tables are indexed by parameter number, from 0 to kParamRelease. A parameter added in
  // that range needs an entry at the same place in each table.
  const double lows[] = {-12.0, 0.0, -18.0, -18.0, -24.0, -18.0, 1.0};
  const double highs[] = {18.0, 12.0, 12.0, 0.0, 0.0, 0.0, 100.0};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The upper bound of uniform_int_distribution is inclusive, hence the minus one.
  std::uniform_int_distribution<int> pick(0, std::size(hostile) - 1);
  // A ramp takes 132 frames at 44.1 kHz and 288 at 96 kHz, so with blocks of 1 to 200 frames an
  // update often falls inside a running ramp.
  std::uniform_int_distribution<int> block_length(1, 200);
  std::uniform_int_distribution<int> channel_count(0, 2);

  SampleChain chain;
  chain.Prepare(44100.0);
  StageFrame frame{};
  ParameterSnapshot p = kParameterDefaults;
  for (int block = 0; block < 3000; ++block) {
    // True for blocks 699, 1399, 2099 and 2799. The UpdateParameters call further down must
    // follow, because Prepare leaves the old coefficients in place.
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
      // Half of the samples are ordinary ones in [-1, 1), so the gain also gets to release between
      // the extreme peaks.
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
      ASSERT_GT(chain.mLimiterGain, 0.0) << where();
      ASSERT_LE(chain.mLimiterGain, 1.0) << where();
      for (const GainRamp* r : {&chain.mClipperMix, &chain.mLimiterMix}) {
        ASSERT_GE(r->mCurrent, 0.0) << where();
        ASSERT_LE(r->mCurrent, 1.0) << where();
        // The switches give targets of exactly 0 or 1, so an idle mix may not rest a rounding
        // error away from either.
        if (r->mRemaining == 0) {
          ASSERT_TRUE(r->mCurrent == 0.0 || r->mCurrent == 1.0) << where();
        }
      }
      const double in[2] = {a, b};
      for (int j = 0; j < 2; ++j) {
        // Both samples are passed in whatever n is; a channel at or beyond n must still read as
        // zero, even when its sample is hostile.
        if (j >= n) {
          ASSERT_EQ(frame[kInput0 + j], 0.0) << where();
          ASSERT_EQ(frame[kPostClip0 + j], 0.0) << where();
          ASSERT_EQ(frame[kOutput0 + j], 0.0) << where();
        } else if (!std::isfinite(in[j])) {
          ASSERT_EQ(frame[kInput0 + j], 0.0) << where();
        }
        // The ceiling holds only with the limiter fully mixed in. During a crossfade part of the
        // post-clip signal is added, and with the clipper bypassed that can be near 1e308.
        if (chain.mLimiterMix.mCurrent == 1.0) {
          ASSERT_LE(std::fabs(frame[kOutput0 + j]), chain.mCeiling) << where();
        }
      }
    }
  }
}

} // namespace
} // namespace kest
