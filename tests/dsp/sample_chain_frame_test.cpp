// The frame step: clipper section, limiter section and the two readings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/sample_chain.h"
#include "dsp/support/chain_fixture.h"

namespace kest {
namespace {

using test::ChainTest;

// Amplitude ratio to decibels: 0.5 gives about -6.02. Zero gives minus infinity, so callers pass
// positive values.
double Db(double linear) {
  return 20.0 * std::log10(linear);
}

// Starts from the defaults and applies the pairs in order, so a parameter listed twice takes its
// last value.
ParameterSnapshot With(std::initializer_list<std::pair<int, double>> changes) {
  ParameterSnapshot p = kParameterDefaults;
  for (const auto& [i, v] : changes)
    p[i] = v;
  return p;
}

// Looks at the clipper alone: limiter off.
ParameterSnapshot ClipperOnly(std::initializer_list<std::pair<int, double>> changes = {}) {
  ParameterSnapshot p = With(changes);
  // Set after the caller's changes, so the limiter stays off even if the list turns it on.
  p[kParamLimiterEnabled] = 0.0;
  return p;
}

// Looks at the limiter alone: clipper off, so post-clip is the input.
ParameterSnapshot LimiterOnly(std::initializer_list<std::pair<int, double>> changes = {}) {
  ParameterSnapshot p = With(changes);
  // Set last for the same reason as in ClipperOnly.
  p[kParamClipperEnabled] = 0.0;
  return p;
}

// The defaults put the clip threshold at -1.5 dB with a 2 dB knee, which spans -2.5 to -0.5 dB. An
// input of 0.9 is at -0.915 dB, 1.585 dB into the knee, and loses 1.585 squared / (2 * 2), or
// 0.628 dB. That leaves -1.543 dB.
TEST_F(ChainTest, SoftKneeAtTheDefaults) {
  Start(ClipperOnly());
  EXPECT_EQ(std::round(Db(0.9) * 1000) / 1000, -0.915);
  Run(0.9, 0.0);
  EXPECT_PRINTS_AS(mFrame[kPostClip0], "0.8372316408398843");
  EXPECT_EQ(std::round(Db(mFrame[kPostClip0]) * 1000) / 1000, -1.543);
  EXPECT_PRINTS_AS(mFrame[kClipDepth], "0.6279375302241486");
  EXPECT_EQ(mFrame[kOutput0], mFrame[kPostClip0]);
}

TEST_F(ChainTest, ZeroKneeIsAHardClipper) {
  Start(ClipperOnly({{kParamKnee, 0.0}}));
  // 1.0 is at 0 dB and comes down by the full 1.5 dB to the threshold of 0.8414; 0.5 lies below it
  // and passes unchanged.
  Run(1.0, 0.5);
  EXPECT_PRINTS_AS(mFrame[kPostClip0], "0.8413951416451951");
  EXPECT_EQ(mFrame[kPostClip1], 0.5);
  // log10 near 1 magnifies the rounding of the ratio: 1.5 within a few ulps
  EXPECT_NEAR(mFrame[kClipDepth], 1.5, 4 * 2.220446049250313e-16 * 1.5);
}

TEST_F(ChainTest, ZeroInputGivesZeroAndNoDepth) {
  Start();
  Run(0.0, 0.0);
  EXPECT_EQ(mFrame, StageFrame{});
  // The comparison above cannot tell -0.0 from 0.0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(mFrame[kPostClip0]));
}

TEST_F(ChainTest, NegativeZeroKeepsItsSign) {
  Start();
  Run(-0.0, 0.0);
  EXPECT_EQ(mFrame[kPostClip0], 0.0);
  EXPECT_TRUE(std::signbit(mFrame[kPostClip0]));
  EXPECT_TRUE(std::signbit(mFrame[kOutput0]));
  EXPECT_FALSE(std::signbit(mFrame[kPostClip1]));
}

TEST_F(ChainTest, NegativeInputMirrorsPositiveInput) {
  // below, inside and above the knee, and above the limiter threshold
  for (double x : {0.3, 0.76, 0.8, 0.9, 0.95, 1.5, 40.0}) {
    SampleChain positive;
    positive.Prepare(48000.0);
    positive.UpdateParameters(With({{kParamInGain, 3.0}, {kParamOutGain, -2.0}}));
    // Copied after the update, so both chains start the frame from identical state and differ in
    // the sign of the input alone.
    SampleChain negative = positive;
    StageFrame p{}, n{};
    positive.ProcessFrame(p, {x, 0.5 * x}, 2);
    negative.ProcessFrame(n, {-x, -0.5 * x}, 2);
    for (int e = kInput0; e <= kOutput1; ++e)
      EXPECT_EQ(n[e], -p[e]) << x << " element " << e;
    // The two readings are magnitudes in dB, so they stay equal where the samples change sign.
    EXPECT_EQ(n[kClipDepth], p[kClipDepth]) << x;
    EXPECT_EQ(n[kLimitGR], p[kLimitGR]) << x;
  }
}

TEST_F(ChainTest, ClipperCurveFollowsTheLevelTable) {
  // T = -3 dB, W = 6 dB: the knee spans -6 to 0 dBFS.
  const double T = -3.0, W = 6.0;
  Start(ClipperOnly({{kParamClipThreshold, T}, {kParamKnee, W}}));
  double previous = 0.0;
  // 0.0625 is a power of two, so the level adds up without rounding and hits the knee edges at -6
  // and 0 exactly.
  for (double level = -12.0; level <= 6.0; level += 0.0625) {
    const double x = std::pow(10.0, level / 20.0);
    Run(x, 0.0);
    const double out = Db(mFrame[kPostClip0]);
    double expected = level;
    // At -3 dBFS the input is 3 dB into the knee, and the expected level is -3 - 9 / 12 = -3.75.
    // At the upper edge the knee formula gives 0 - 36 / 12 = -3, the same as the flat part, so the
    // curve has no jump.
    if (level >= T + W / 2)
      expected = T;
    else if (level > T - W / 2)
      expected = level - (level - (T - W / 2)) * (level - (T - W / 2)) / (2 * W);
    EXPECT_NEAR(out, expected, 1e-12) << level << " dBFS";
    // Exact on purpose: rounding near the top of the knee may not lift a sample over the
    // threshold.
    EXPECT_LE(mFrame[kPostClip0], mChain.mClipThreshold) << level << " dBFS";
    EXPECT_GE(mFrame[kPostClip0], previous) << "monotonic at " << level << " dBFS";
    EXPECT_NEAR(mFrame[kClipDepth], level - expected, 1e-12) << level << " dBFS";
    previous = mFrame[kPostClip0];
  }
}

TEST_F(ChainTest, PostClipNeverExceedsClipThresholdPlusOutGain) {
  Start(ClipperOnly({{kParamInGain, 18.0}, {kParamOutGain, 4.0}, {kParamKnee, 12.0}}));
  // The output gain acts after the clipper, so the bound is -1.5 + 4 = 2.5 dB, about 1.334. The
  // factor 1 + 1e-15 used below leaves room for rounding.
  const double limit = std::pow(10.0, (-1.5 + 4.0) / 20.0);
  for (double x = 0.0; x < 4.0; x += 1.0 / 1024) {
    Run(x, -x);
    ASSERT_LE(mFrame[kPostClip0], limit * (1 + 1e-15)) << x;
    ASSERT_GE(mFrame[kPostClip1], -limit * (1 + 1e-15)) << x;
  }
}

TEST_F(ChainTest, ClipperOffPassesTheInputWhateverTheGains) {
  Start(With({{kParamClipperEnabled, 0.0}, {kParamInGain, 12.0}, {kParamOutGain, -7.0}}));
  Run(0.45, -2.5);
  EXPECT_EQ(mFrame[kPostClip0], 0.45);
  EXPECT_EQ(mFrame[kPostClip1], -2.5);
  EXPECT_EQ(mFrame[kClipDepth], 0.0);
}

TEST_F(ChainTest, MakeUpAndCeiling) {
  Start(LimiterOnly());
  // Make-up raises the threshold of -4.5 dB to the ceiling of -1 dB: 3.5 dB, a factor of about
  // 1.496.
  EXPECT_PRINTS_AS(mChain.mCeiling / mChain.mLimiterThreshold, "1.4962356560944334");

  Run(0.5, -0.5); // steady, below the threshold
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
  EXPECT_PRINTS_AS(mFrame[kOutput0], "0.7481178280472167");
  EXPECT_EQ(mFrame[kOutput1], -mFrame[kOutput0]);
  EXPECT_EQ(mFrame[kLimitGR], 0.0);

  // 0.8 is over the threshold of about 0.5957, so the gain drops to 0.5957 / 0.8 = 0.7446. Make-up
  // then brings the sample to the ceiling.
  Run(0.8, 0.0);
  EXPECT_PRINTS_AS(mChain.mLimiterGain, "0.7445776794112631");
  EXPECT_EQ(mFrame[kOutput0], 0.8912509381337456);
  EXPECT_EQ(mFrame[kOutput0], mChain.mCeiling);
  EXPECT_EQ(mFrame[kLimitGR], -Db(mChain.mLimiterGain));
}

TEST_F(ChainTest, StereoLinkedGain) {
  Start(LimiterOnly());
  Run(0.8, 0.1);
  const double g = mChain.mLimiterGain;
  EXPECT_LT(g, 1.0);
  const double makeup = mChain.mCeiling / mChain.mLimiterThreshold;
  // The grouping matters: the gain is applied before make-up, and another order could differ in
  // the last bit and fail the exact comparison.
  EXPECT_EQ(mFrame[kOutput1], makeup * (0.1 * g));
  // the quieter channel is reduced exactly as much as the louder one
  EXPECT_EQ(mFrame[kOutput0] / 0.8, mFrame[kOutput1] / 0.1);
}

TEST_F(ChainTest, ReleaseRecoversToExactlyOneOnFrame19266) {
  Start(LimiterOnly());
  Run(2.0 * mChain.mLimiterThreshold, 0.0);
  // A peak at twice the threshold needs a gain of T / 2T, which is exactly 0.5 in binary.
  ASSERT_EQ(mChain.mLimiterGain, 0.5);
  int frames = 0;
  double previous = mChain.mLimiterGain;
  // The frame limit ends the loop if the gain stops short of 1.
  while (mChain.mLimiterGain < 1.0 && frames < 100000) {
    Run(0.25, -0.25);
    ++frames;
    ASSERT_GT(mChain.mLimiterGain, previous) << "frame " << frames;
    previous = mChain.mLimiterGain;
  }
  EXPECT_EQ(frames, 19266);
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
  EXPECT_EQ(mFrame[kLimitGR], 0.0);
  for (int i = 0; i < 10; ++i) {
    Run(0.25, -0.25);
    EXPECT_EQ(mChain.mLimiterGain, 1.0);
  }
  // Recovering 6.02 dB at 15 dB per second takes 0.4014 s, or about 19265.9 frames at 48 kHz, so
  // the gain reaches 1 on the next whole frame.
  EXPECT_EQ(19266, static_cast<int>(std::floor(Db(2.0) / 15.0 * 48000.0)) + 1);
}

TEST_F(ChainTest, InstantAttackAndNoJumpUpwards) {
  Start(LimiterOnly());
  Run(2.0 * mChain.mLimiterThreshold, 0.0);
  ASSERT_EQ(mChain.mLimiterGain, 0.5);
  // A hundred frames of release lift the gain just slightly, from 0.5 to about 0.502.
  for (int i = 0; i < 100; ++i)
    Run(0.1, 0.1);
  // a deeper peak takes the gain down within its own frame
  Run(0.0, -4.0 * mChain.mLimiterThreshold);
  EXPECT_EQ(mChain.mLimiterGain, 0.25);
  EXPECT_EQ(mFrame[kOutput1], -mChain.mCeiling);
  // a shallower one does not lift it above what the release allows
  Run(2.0 * mChain.mLimiterThreshold, 0.0);
  // This peak would allow 0.5, but the gain may rise by no more than one release step per frame
  // from 0.25.
  EXPECT_EQ(mChain.mLimiterGain, mChain.mReleaseStep * 0.25);
}

TEST_F(ChainTest, LimiterOffPassesPostClipAndHoldsGainAtOne) {
  Start(With({{kParamLimiterEnabled, 0.0}}));
  for (double x : {0.2, 0.95, 3.0, 0.1}) {
    Run(x, -x);
    EXPECT_EQ(mFrame[kOutput0], mFrame[kPostClip0]) << x;
    EXPECT_EQ(mFrame[kOutput1], mFrame[kPostClip1]) << x;
    EXPECT_EQ(mFrame[kLimitGR], 0.0) << x;
    EXPECT_EQ(mChain.mLimiterGain, 1.0) << x;
  }
}

TEST_F(ChainTest, LimiterSwitchedOnAgainStartsWithoutReduction) {
  Start(LimiterOnly());
  Run(4.0 * mChain.mLimiterThreshold, 0.0);
  ASSERT_EQ(mChain.mLimiterGain, 0.25);
  Change(kParamLimiterEnabled, 0.0);
  // 144 frames is the full 3 ms crossfade at 48 kHz. Release alone would recover just 0.045 dB in
  // that time, so a gain of 1 shows that it is set back once the limiter is faded out.
  for (int i = 0; i < 144; ++i)
    Run(0.1, 0.1);
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
  Change(kParamLimiterEnabled, 1.0);
  Run(0.1, 0.1);
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
}

TEST_F(ChainTest, ClipperCrossfadeMixesWithTheUnprocessedInput) {
  Start(With({{kParamClipperEnabled, 0.0}, {kParamInGain, 6.0}, {kParamLimiterEnabled, 0.0}}));
  Change(kParamClipperEnabled, 1.0);
  const double x = 0.6;
  Run(x, 0.0);
  const double cm = mChain.mClipperMix.mCurrent;
  // The ramp moves before the frame uses it, so the first frame already has 1/144 of the clipper
  // in it.
  ASSERT_EQ(cm, 1.0 / 144);
  // 0.6 at +6 dB is above the knee: t is the clip threshold
  const double y = mChain.mInputGain.mCurrent * x;
  ASSERT_GE(y, mChain.mKneeUpper);
  const double c = mChain.mClipThreshold * 1.0;
  // About 0.8414 / 144 + 0.6 * 143 / 144 = 0.6017. The dry part is the input before the 6 dB gain.
  EXPECT_EQ(mFrame[kPostClip0], c * cm + (1.0 - cm) * x);
  // The reading fades with the mix: about 3.06 dB of clipping shows as 0.021 dB here.
  EXPECT_EQ(mFrame[kClipDepth], Db(y / mChain.mClipThreshold) * cm);
  EXPECT_EQ(mFrame[kInput0], x);
}

TEST_F(ChainTest, LimiterCrossfadeMixesWithPostClip) {
  Start(LimiterOnly({{kParamLimiterEnabled, 1.0}}));
  Change(kParamLimiterEnabled, 0.0);
  const double c = 1.2;
  Run(c, 0.0);
  const double lm = mChain.mLimiterMix.mCurrent;
  ASSERT_EQ(lm, 1.0 - 1.0 / 144);
  // While fading out, the limiter still works out its full gain, here about 0.5957 / 1.2 = 0.496;
  // the mix is applied to its result.
  const double g = mChain.mLimiterThreshold / c;
  EXPECT_EQ(mChain.mLimiterGain, g);
  double v = (mChain.mCeiling / mChain.mLimiterThreshold) * (c * g);
  // Make-up times the reduced sample can round to just above the ceiling, so the expected value is
  // capped before mixing.
  if (v > mChain.mCeiling)
    v = mChain.mCeiling;
  EXPECT_EQ(mFrame[kOutput0], v * lm + c * (1.0 - lm));
  EXPECT_EQ(mFrame[kLimitGR], -20.0 * std::log10(g) * lm);
}

TEST_F(ChainTest, OneChannelLeavesTheSecondAtZero) {
  Start();
  // The second sample is supplied but the channel count is 1, so 0.7 must not show up anywhere.
  Run(0.9, 0.7, 1);
  EXPECT_NE(mFrame[kInput0], 0.0);
  EXPECT_EQ(mFrame[kInput1], 0.0);
  EXPECT_EQ(mFrame[kPostClip1], 0.0);
  EXPECT_EQ(mFrame[kOutput1], 0.0);
}

TEST_F(ChainTest, NoChannelsStillAdvanceRampsAndRelease) {
  Start(LimiterOnly());
  Run(2.0 * mChain.mLimiterThreshold, 0.0);
  Change(kParamInGain, 6.0);
  Run(0.9, 0.9, 0);
  // With no channel there is no peak, and the gain takes one release step up from 0.5.
  EXPECT_EQ(mChain.mLimiterGain, mChain.mReleaseStep * 0.5);
  // One of the 144 ramp frames is used up although no sample was processed.
  EXPECT_EQ(mChain.mInputGain.mRemaining, 143);
  for (int e = kInput0; e <= kOutput1; ++e)
    EXPECT_EQ(mFrame[e], 0.0) << e;
  EXPECT_EQ(mFrame[kClipDepth], 0.0);
  // The reduction is still reported, since it comes from the gain and not from the silent outputs.
  EXPECT_EQ(mFrame[kLimitGR], -Db(mChain.mLimiterGain));
}

TEST_F(ChainTest, FrameIsClearedEveryStep) {
  Start();
  // Stale values in every element show whether the step writes the whole frame, including a
  // channel that is not in use.
  mFrame.fill(99.0);
  Run(0.1, 0.1, 1);
  EXPECT_EQ(mFrame[kInput1], 0.0);
  EXPECT_EQ(mFrame[kClipDepth], 0.0);
  EXPECT_EQ(mFrame[kLimitGR], 0.0);
}

} // namespace
} // namespace kest
