// Parameter update, ramps and preparation of the sample chain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/sample_chain.h"
#include "dsp/support/chain_fixture.h"

namespace kest {
namespace {

using test::ChainTest;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSixDb = 1.9952623149688795; // 10^(6/20)

// Tells a snap from a ramp: after a snap the values are at their targets with no frames left.
void ExpectAllRampsIdle(const SampleChain& c) {
  EXPECT_EQ(c.mInputGain.mRemaining, 0);
  EXPECT_EQ(c.mOutputGain.mRemaining, 0);
  EXPECT_EQ(c.mClipperMix.mRemaining, 0);
  EXPECT_EQ(c.mLimiterMix.mRemaining, 0);
}

// Before Prepare and UpdateParameters the levels sit at unity, the knee has no width and the ramps
// rest at zero. mPrepared is false, so the first update snaps to its targets and does not ramp up
// from zero.
TEST(SampleChainConstruction, StartsAtTheConstructionValues) {
  const SampleChain c;
  EXPECT_EQ(c.mSampleRate, 48000.0);
  EXPECT_EQ(c.mClipThreshold, 1.0);
  EXPECT_EQ(c.mKneeLower, 1.0);
  EXPECT_EQ(c.mKneeUpper, 1.0);
  EXPECT_EQ(c.mKneeWidth, 0.0);
  EXPECT_EQ(c.mLimiterThreshold, 1.0);
  EXPECT_EQ(c.mCeiling, 1.0);
  EXPECT_EQ(c.mReleaseStep, 1.0);
  EXPECT_EQ(c.mLimiterGain, 1.0);
  for (double v : c.mLastParameters)
    EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(c.mPrepared);
  for (const GainRamp* r : {&c.mInputGain, &c.mOutputGain, &c.mClipperMix, &c.mLimiterMix}) {
    EXPECT_EQ(r->mCurrent, 0.0);
    EXPECT_EQ(r->mTarget, 0.0);
    EXPECT_EQ(r->mStep, 0.0);
    EXPECT_EQ(r->mRemaining, 0);
  }
}

// The knee edges lie half the width to either side of the threshold: -1.5 - 1 = -2.5 dB gives
// 0.7499 and -1.5 + 1 = -0.5 dB gives 0.9441.
TEST_F(ChainTest, DefaultCoefficients) {
  Start();
  EXPECT_PRINTS_AS(mChain.mKneeLower, "0.7498942093324559");
  EXPECT_PRINTS_AS(mChain.mKneeUpper, "0.9440608762859234");
  EXPECT_PRINTS_AS(mChain.mClipThreshold, "0.8413951416451951");
  EXPECT_EQ(mChain.mKneeWidth, 2.0);
  EXPECT_EQ(mChain.mLimiterThreshold, std::pow(10.0, -4.5 / 20.0));
  EXPECT_EQ(mChain.mCeiling, std::pow(10.0, -1.0 / 20.0));
  EXPECT_EQ(mChain.mLastParameters, kParameterDefaults);
  EXPECT_TRUE(mChain.mPrepared);
}

TEST_F(ChainTest, ZeroKneePutsBothEdgesOnTheClipThreshold) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamKnee] = 0.0;
  Start(p);
  // The edges must equal the threshold to the last bit, so that no sample can fall inside a knee
  // of zero width.
  EXPECT_EQ(mChain.mKneeLower, mChain.mClipThreshold);
  EXPECT_EQ(mChain.mKneeUpper, mChain.mClipThreshold);
  EXPECT_EQ(mChain.mKneeWidth, 0.0);
}

// The step is the gain factor for one frame: 15 dB per second over 48000 frames is 0.0003125 dB, a
// factor of about 1.000036.
TEST_F(ChainTest, ReleaseStepAt48kHz) {
  const struct {
    double release;
    const char* printed;
  } cases[] = {
      {15.0, "1.00003597853929"},
      {1.0, "1.000002398529015"},
      {100.0, "1.0002398813807916"},
  };
  for (const auto& c : cases) {
    ParameterSnapshot p = kParameterDefaults;
    p[kParamRelease] = c.release;
    Start(p);
    EXPECT_PRINTS_AS(mChain.mReleaseStep, c.printed) << c.release << " dB/s";
  }
}

// The length is 3 ms of frames rounded down: 176400 Hz gives 529.2, so 529, and 667 Hz gives
// 2.001, so 2. At 666 Hz it is 1.998, which becomes 1. NaN and very low rates end at one frame,
// and a product too large for int32_t stops at INT32_MAX.
TEST(SampleChainRampLength, ThreeMillisecondsAtLeastOneFrame) {
  const struct {
    double rate;
    int32_t frames;
  } cases[] = {
      {22050, 66},   {44100, 132},  {48000, 144},       {88200, 264}, {96000, 288},
      {176400, 529}, {192000, 576}, {1.0, 1},           {600.0, 1},   {666.0, 1},
      {667.0, 2},    {kNaN, 1},     {1e300, INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SampleChain::RampLength(c.rate), c.frames) << c.rate << " Hz";
    // and what the chain actually does with it
    SampleChain chain;
    chain.Prepare(c.rate);
    ParameterSnapshot p = kParameterDefaults;
    // This first update snaps. The ramp whose length is checked is started by the second one,
    // which changes the input gain.
    chain.UpdateParameters(p);
    p[kParamInGain] = 6.0;
    chain.UpdateParameters(p);
    EXPECT_EQ(chain.mInputGain.mRemaining, c.frames) << c.rate << " Hz";
  }
}

TEST_F(ChainTest, FirstUpdateAfterResetSnaps) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamInGain] = 6.0;
  p[kParamOutGain] = -6.0;
  p[kParamClipperEnabled] = 0.0;
  // The first update must take over the targets at once; ramping would fade in from the gains a
  // new chain holds, which are zero.
  Start(p);
  ExpectAllRampsIdle(mChain);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
  EXPECT_EQ(mChain.mOutputGain.mCurrent, std::pow(10.0, -6.0 / 20.0));
  EXPECT_EQ(mChain.mClipperMix.mCurrent, 0.0);
  EXPECT_EQ(mChain.mLimiterMix.mCurrent, 1.0);
  // A frame later the gain has not moved, so no ramp was left running behind the snapped value.
  Run(0.1, 0.1);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
}

TEST_F(ChainTest, InGainRampsLinearlyOver144FramesAndLandsExactly) {
  Start();
  Change(kParamInGain, 6.0);
  const double step = (kSixDb - 1.0) / 144;
  EXPECT_EQ(mChain.mInputGain.mStep, step);
  // Adds up the step in the same way as the ramp, rounding errors included, which allows an exact
  // comparison on every frame. Computing 1 + i * step could differ in the last bits.
  double expected = 1.0;
  for (int i = 1; i <= 143; ++i) {
    Run(0.01, -0.01);
    expected += step;
    ASSERT_EQ(mChain.mInputGain.mCurrent, expected) << "frame " << i;
    ASSERT_LT(mChain.mInputGain.mCurrent, kSixDb);
    // far below the knee: the post-clip sample shows the gain in use
    ASSERT_EQ(mFrame[kPostClip0], expected * 0.01);
  }
  // Frame 144 takes the target itself and not another step, so the accumulated rounding is
  // dropped.
  Run(0.01, -0.01);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
  EXPECT_EQ(mChain.mInputGain.mRemaining, 0);
  Run(0.01, -0.01);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
}

TEST_F(ChainTest, SwitchToggledInsideARampTakesAnotherFullRamp) {
  Start();
  Change(kParamClipperEnabled, 0.0);
  for (int i = 0; i < 50; ++i)
    Run(0.5, 0.5);
  // After 50 of 144 frames the mix has come down from 1 to about 0.653.
  const double from = mChain.mClipperMix.mCurrent;
  EXPECT_GT(from, 0.0);
  EXPECT_LT(from, 1.0);
  Change(kParamClipperEnabled, 1.0);
  EXPECT_EQ(mChain.mClipperMix.mRemaining, 144);
  // The way back starts at the present mix and takes 144 frames, not the 50 already spent: about
  // 0.347 / 144 = 0.0024 per frame.
  EXPECT_EQ(mChain.mClipperMix.mStep, (1.0 - from) / 144);
  for (int i = 1; i < 144; ++i) {
    Run(0.5, 0.5);
    ASSERT_LT(mChain.mClipperMix.mCurrent, 1.0) << "frame " << i;
  }
  Run(0.5, 0.5);
  EXPECT_EQ(mChain.mClipperMix.mCurrent, 1.0);
  EXPECT_EQ(mChain.mClipperMix.mRemaining, 0);
}

TEST_F(ChainTest, CoefficientChangesApplyAtOnceWithoutRamps) {
  const struct {
    int index;
    double value;
  } cases[] = {{kParamKnee, 6.0},
               {kParamClipThreshold, -6.0},
               {kParamThreshold, -10.0},
               {kParamCeiling, -3.0},
               {kParamRelease, 50.0}};
  // Each case checks the full set of coefficients, so a change to one parameter may not leave
  // another coefficient stale.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Start();
    Change(c.index, c.value);
    ExpectAllRampsIdle(mChain);
    EXPECT_EQ(mChain.mLastParameters, mParams);
    // Half the knee width, in dB. With a threshold of -6 and the default width of 2, the edges are
    // at -7 and -5 dB.
    const double h = mParams[kParamKnee] * 0.5;
    EXPECT_EQ(mChain.mKneeWidth, mParams[kParamKnee]);
    EXPECT_EQ(mChain.mClipThreshold, std::pow(10.0, mParams[kParamClipThreshold] / 20.0));
    EXPECT_EQ(mChain.mKneeLower, std::pow(10.0, (mParams[kParamClipThreshold] - h) / 20.0));
    EXPECT_EQ(mChain.mKneeUpper, std::pow(10.0, (h + mParams[kParamClipThreshold]) / 20.0));
    EXPECT_EQ(mChain.mLimiterThreshold, std::pow(10.0, mParams[kParamThreshold] / 20.0));
    EXPECT_EQ(mChain.mCeiling, std::pow(10.0, mParams[kParamCeiling] / 20.0));
    // The order of the divisions is part of the expected value, because the comparison is exact.
    EXPECT_EQ(mChain.mReleaseStep, std::pow(10.0, (mParams[kParamRelease] / 48000.0) / 20.0));
  }
}

TEST_F(ChainTest, NewClipThresholdShapesTheBlocksFirstFrame) {
  Start();
  // 0.7 is at about -3.1 dB, under the lower knee edge of -2.5 dB, and passes unchanged.
  Run(0.7, 0.7);
  EXPECT_EQ(mFrame[kPostClip0], 0.7); // below the default knee
  Change(kParamClipThreshold, -6.0);
  Change(kParamKnee, 0.0);
  Run(0.7, 0.7);
  // With the threshold at -6 dB and no knee, the very next frame is clipped to about 0.501;
  // coefficients do not wait for a ramp.
  EXPECT_EQ(mFrame[kPostClip0], std::pow(10.0, -6.0 / 20.0));
}

// A change in any parameter leads to a full recomputation, even one that moves no gain or mix
// target. Retargeting to an unchanged target then leaves the ramps idle.
TEST_F(ChainTest, ConstantGainAloneRecomputesAndStartsNoRamp) {
  Start();
  mChain.mClipThreshold = 123.0; // shows whether the coefficients were recomputed
  Change(kParamConstantGain, 1.0);
  ExpectAllRampsIdle(mChain);
  EXPECT_EQ(mChain.mClipThreshold, std::pow(10.0, -1.5 / 20.0));
  EXPECT_EQ(mChain.mLastParameters[kParamConstantGain], 1.0);
}

TEST_F(ChainTest, UnchangedParametersReturnAtOnce) {
  Start();
  Change(kParamInGain, 6.0);
  Run(0.1, 0.1);
  const SampleChain before = mChain;
  // A marker no computation would produce: if it survives the next call, the update returned
  // before touching the coefficients.
  mChain.mClipThreshold = 123.0;
  mChain.UpdateParameters(mParams);
  EXPECT_EQ(mChain.mClipThreshold, 123.0);
  // The ramp under way is not restarted either and keeps its 143 remaining frames.
  EXPECT_EQ(mChain.mInputGain.mRemaining, before.mInputGain.mRemaining);
  EXPECT_EQ(mChain.mInputGain.mStep, before.mInputGain.mStep);
}

TEST_F(ChainTest, NaNParameterCountsAsAChangeEveryTime) {
  Start();
  Change(kParamKnee, kNaN);
  EXPECT_TRUE(std::isnan(mChain.mLastParameters[kParamKnee]));
  mChain.mClipThreshold = 123.0;
  mChain.UpdateParameters(mParams); // same snapshot, but NaN != NaN
  // The marker is gone, so the coefficients were computed again. The chain keeps the NaN in
  // mLastParameters, which makes each later comparison unequal.
  EXPECT_EQ(mChain.mClipThreshold, std::pow(10.0, -1.5 / 20.0));
}

TEST_F(ChainTest, NonFiniteLevelsFallBackToTheirDefaults) {
  Start();
  const double inf = std::numeric_limits<double>::infinity();
  // The values go by position and must follow the parameter order. The switches stay at 1.0,
  // because a NaN switch reads as off and would start a crossfade.
  mParams = {kNaN, kNaN, -inf, inf, kNaN, kNaN, kNaN, 1.0, 1.0, kNaN};
  mChain.UpdateParameters(mParams);
  SampleChain reference;
  reference.Prepare(48000.0);
  reference.UpdateParameters(kParameterDefaults);
  EXPECT_EQ(mChain.mClipThreshold, reference.mClipThreshold);
  EXPECT_EQ(mChain.mKneeLower, reference.mKneeLower);
  EXPECT_EQ(mChain.mKneeUpper, reference.mKneeUpper);
  EXPECT_EQ(mChain.mKneeWidth, reference.mKneeWidth);
  EXPECT_EQ(mChain.mLimiterThreshold, reference.mLimiterThreshold);
  EXPECT_EQ(mChain.mCeiling, reference.mCeiling);
  EXPECT_EQ(mChain.mReleaseStep, reference.mReleaseStep);
  // The fallback for both gains is 0 dB, the level they already had, so their targets are equal
  // and no ramp starts.
  ExpectAllRampsIdle(mChain); // the gain targets did not move
  EXPECT_EQ(mChain.mInputGain.mCurrent, 1.0);
  EXPECT_EQ(mChain.mOutputGain.mCurrent, 1.0);
}

// Unlike the levels, a switch does not fall back to its default, which is on: comparing NaN with
// the switching point is false, and false means off.
TEST_F(ChainTest, NaNSwitchReadsAsOff) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = kNaN;
  p[kParamLimiterEnabled] = kNaN;
  Start(p);
  EXPECT_EQ(mChain.mClipperMix.mCurrent, 0.0);
  EXPECT_EQ(mChain.mLimiterMix.mCurrent, 0.0);
}

TEST_F(ChainTest, SwitchThresholdIsOneHalf) {
  ParameterSnapshot p = kParameterDefaults;
  // The switching point itself counts as on, and 0.49 just below it as off.
  p[kParamClipperEnabled] = 0.5;
  p[kParamLimiterEnabled] = 0.49;
  Start(p);
  EXPECT_EQ(mChain.mClipperMix.mCurrent, 1.0);
  EXPECT_EQ(mChain.mLimiterMix.mCurrent, 0.0);
}

// Prepare sets the rate, raises it to at least 1 Hz, puts the limiter gain back to 1 and clears
// mPrepared. Ramps, coefficients and the last parameters keep their old values until
// UpdateParameters runs, so that call has to come before the next frame; until then the release
// step still belongs to the old rate.
TEST(SampleChainPrepare, FloorsTheRateAndResetsOnlyWhatItOwns) {
  const struct {
    double host;
    double chain;
  } cases[] = {{44100.0, 44100.0}, {1.0, 1.0},      {0.5, 1.0},
               {0.0, 1.0},         {-48000.0, 1.0}, {kNaN, 1.0}};
  for (const auto& c : cases) {
    SampleChain chain;
    chain.Prepare(48000.0);
    ParameterSnapshot p = kParameterDefaults;
    chain.UpdateParameters(p);
    p[kParamInGain] = 6.0;
    chain.UpdateParameters(p); // a ramp is running
    // Set by hand to stand for a limiter in the middle of a reduction.
    chain.mLimiterGain = 0.25;
    const SampleChain before = chain;
    chain.Prepare(c.host);
    // NaN, zero and negative rates all become 1, which keeps the division by the rate finite.
    EXPECT_EQ(chain.mSampleRate, c.chain) << c.host;
    EXPECT_FALSE(chain.mPrepared);
    EXPECT_EQ(chain.mLimiterGain, 1.0);
    EXPECT_EQ(chain.mInputGain.mRemaining, before.mInputGain.mRemaining);
    EXPECT_EQ(chain.mInputGain.mTarget, before.mInputGain.mTarget);
    EXPECT_EQ(chain.mClipThreshold, before.mClipThreshold);
    EXPECT_EQ(chain.mReleaseStep, before.mReleaseStep);
    EXPECT_EQ(chain.mLastParameters, before.mLastParameters);
  }
}

TEST_F(ChainTest, UpdateAfterPrepareSnapsEvenWithoutAChange) {
  Start();
  Change(kParamInGain, 6.0); // ramp running
  Run(0.1, 0.1);
  mChain.Prepare(48000.0);
  // The parameters equal the last ones, so without the cleared mPrepared flag this call would
  // return early and leave the ramp running.
  mChain.UpdateParameters(mParams);
  ExpectAllRampsIdle(mChain);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
  EXPECT_TRUE(mChain.mPrepared);
}

TEST_F(ChainTest, ResetInHeavyLimitingEndsTheReductionAtOnce) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = 0.0;
  Start(p);
  Run(4.0 * mChain.mLimiterThreshold, 0.0);
  // A gain of 0.25 is a reduction of about 12 dB, which would take 0.8 s to release at 15 dB per
  // second. After Prepare it must be gone on the first frame.
  ASSERT_EQ(mChain.mLimiterGain, 0.25);
  mChain.Prepare(48000.0);
  mChain.UpdateParameters(mParams);
  Run(0.1, 0.1);
  EXPECT_EQ(mChain.mLimiterGain, 1.0);
  EXPECT_EQ(mFrame[kLimitGR], 0.0);
  Run(2.0 * mChain.mLimiterThreshold, 0.0); // the next peak brings it back in its own frame
  EXPECT_EQ(mChain.mLimiterGain, 0.5);
}

TEST_F(ChainTest, RateChangeRescalesRampsAndRelease) {
  Start(kParameterDefaults, 44100.0);
  Change(kParamInGain, 6.0);
  // 3 ms at 44.1 kHz is 132.3 frames, rounded down.
  EXPECT_EQ(mChain.mInputGain.mRemaining, 132);
  const double release_44k = mChain.mReleaseStep;

  mChain.Prepare(96000.0);
  // Snaps the gain to 6 dB at the new rate, so the change that follows starts a fresh ramp of 288
  // frames.
  mChain.UpdateParameters(mParams);
  Change(kParamInGain, 0.0);
  EXPECT_EQ(mChain.mInputGain.mRemaining, 288);
  // still 15 dB per second: one second of steps gives the same rise
  EXPECT_NEAR(96000.0 * 20.0 * std::log10(mChain.mReleaseStep), 15.0, 1e-9);
  EXPECT_NEAR(44100.0 * 20.0 * std::log10(release_44k), 15.0, 1e-9);
}

TEST_F(ChainTest, BelowOneHertzTheChainRunsAtOneHertz) {
  Start(kParameterDefaults, 0.25);
  EXPECT_EQ(mChain.mSampleRate, 1.0);
  // At 1 Hz a frame lasts a second, so one step releases the whole 15 dB, a factor of about 5.62.
  EXPECT_EQ(mChain.mReleaseStep, std::pow(10.0, 15.0 / 20.0));
  Change(kParamInGain, 6.0);
  // 3 ms is 0.003 of a frame here; the minimum of one frame applies, and the first Advance lands
  // on the target.
  EXPECT_EQ(mChain.mInputGain.mRemaining, 1);
  Run(0.1, 0.1);
  EXPECT_EQ(mChain.mInputGain.mCurrent, kSixDb);
}

} // namespace
} // namespace kest
