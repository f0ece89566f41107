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

void ExpectAllRampsIdle(const SampleChain& c) {
  EXPECT_EQ(c.input_gain.remaining, 0);
  EXPECT_EQ(c.output_gain.remaining, 0);
  EXPECT_EQ(c.clipper_mix.remaining, 0);
  EXPECT_EQ(c.limiter_mix.remaining, 0);
}

TEST(SampleChainConstruction, StartsAtTheConstructionValues) {
  const SampleChain c;
  EXPECT_EQ(c.sample_rate, 48000.0);
  EXPECT_EQ(c.clip_threshold, 1.0);
  EXPECT_EQ(c.knee_lower, 1.0);
  EXPECT_EQ(c.knee_upper, 1.0);
  EXPECT_EQ(c.knee_width, 0.0);
  EXPECT_EQ(c.limiter_threshold, 1.0);
  EXPECT_EQ(c.ceiling, 1.0);
  EXPECT_EQ(c.release_step, 1.0);
  EXPECT_EQ(c.limiter_gain, 1.0);
  for (double v : c.last_parameters)
    EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(c.prepared);
  for (const GainRamp* r : {&c.input_gain, &c.output_gain, &c.clipper_mix, &c.limiter_mix}) {
    EXPECT_EQ(r->current, 0.0);
    EXPECT_EQ(r->target, 0.0);
    EXPECT_EQ(r->step, 0.0);
    EXPECT_EQ(r->remaining, 0);
  }
}

TEST_F(ChainTest, DefaultCoefficients) {
  Start();
  EXPECT_PRINTS_AS(chain.knee_lower, "0.7498942093324559");
  EXPECT_PRINTS_AS(chain.knee_upper, "0.9440608762859234");
  EXPECT_PRINTS_AS(chain.clip_threshold, "0.8413951416451951");
  EXPECT_EQ(chain.knee_width, 2.0);
  EXPECT_EQ(chain.limiter_threshold, std::pow(10.0, -4.5 / 20.0));
  EXPECT_EQ(chain.ceiling, std::pow(10.0, -1.0 / 20.0));
  EXPECT_EQ(chain.last_parameters, kParameterDefaults);
  EXPECT_TRUE(chain.prepared);
}

TEST_F(ChainTest, ZeroKneePutsBothEdgesOnTheClipThreshold) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamKnee] = 0.0;
  Start(p);
  EXPECT_EQ(chain.knee_lower, chain.clip_threshold);
  EXPECT_EQ(chain.knee_upper, chain.clip_threshold);
  EXPECT_EQ(chain.knee_width, 0.0);
}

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
    EXPECT_PRINTS_AS(chain.release_step, c.printed) << c.release << " dB/s";
  }
}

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
    chain.UpdateParameters(p);
    p[kParamInGain] = 6.0;
    chain.UpdateParameters(p);
    EXPECT_EQ(chain.input_gain.remaining, c.frames) << c.rate << " Hz";
  }
}

TEST_F(ChainTest, FirstUpdateAfterResetSnaps) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamInGain] = 6.0;
  p[kParamOutGain] = -6.0;
  p[kParamClipperEnabled] = 0.0;
  Start(p);
  ExpectAllRampsIdle(chain);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
  EXPECT_EQ(chain.output_gain.current, std::pow(10.0, -6.0 / 20.0));
  EXPECT_EQ(chain.clipper_mix.current, 0.0);
  EXPECT_EQ(chain.limiter_mix.current, 1.0);
  Run(0.1, 0.1);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
}

TEST_F(ChainTest, InGainRampsLinearlyOver144FramesAndLandsExactly) {
  Start();
  Change(kParamInGain, 6.0);
  const double step = (kSixDb - 1.0) / 144;
  EXPECT_EQ(chain.input_gain.step, step);
  double expected = 1.0;
  for (int i = 1; i <= 143; ++i) {
    Run(0.01, -0.01);
    expected += step;
    ASSERT_EQ(chain.input_gain.current, expected) << "frame " << i;
    ASSERT_LT(chain.input_gain.current, kSixDb);
    // far below the knee: the post-clip sample shows the gain in use
    ASSERT_EQ(frame[kPostClip0], expected * 0.01);
  }
  Run(0.01, -0.01);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
  EXPECT_EQ(chain.input_gain.remaining, 0);
  Run(0.01, -0.01);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
}

TEST_F(ChainTest, SwitchToggledInsideARampTakesAnotherFullRamp) {
  Start();
  Change(kParamClipperEnabled, 0.0);
  for (int i = 0; i < 50; ++i)
    Run(0.5, 0.5);
  const double from = chain.clipper_mix.current;
  EXPECT_GT(from, 0.0);
  EXPECT_LT(from, 1.0);
  Change(kParamClipperEnabled, 1.0);
  EXPECT_EQ(chain.clipper_mix.remaining, 144);
  EXPECT_EQ(chain.clipper_mix.step, (1.0 - from) / 144);
  for (int i = 1; i < 144; ++i) {
    Run(0.5, 0.5);
    ASSERT_LT(chain.clipper_mix.current, 1.0) << "frame " << i;
  }
  Run(0.5, 0.5);
  EXPECT_EQ(chain.clipper_mix.current, 1.0);
  EXPECT_EQ(chain.clipper_mix.remaining, 0);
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Start();
    Change(c.index, c.value);
    ExpectAllRampsIdle(chain);
    EXPECT_EQ(chain.last_parameters, params);
    const double h = params[kParamKnee] * 0.5;
    EXPECT_EQ(chain.knee_width, params[kParamKnee]);
    EXPECT_EQ(chain.clip_threshold, std::pow(10.0, params[kParamClipThreshold] / 20.0));
    EXPECT_EQ(chain.knee_lower, std::pow(10.0, (params[kParamClipThreshold] - h) / 20.0));
    EXPECT_EQ(chain.knee_upper, std::pow(10.0, (h + params[kParamClipThreshold]) / 20.0));
    EXPECT_EQ(chain.limiter_threshold, std::pow(10.0, params[kParamThreshold] / 20.0));
    EXPECT_EQ(chain.ceiling, std::pow(10.0, params[kParamCeiling] / 20.0));
    EXPECT_EQ(chain.release_step, std::pow(10.0, (params[kParamRelease] / 48000.0) / 20.0));
  }
}

TEST_F(ChainTest, NewClipThresholdShapesTheBlocksFirstFrame) {
  Start();
  Run(0.7, 0.7);
  EXPECT_EQ(frame[kPostClip0], 0.7); // below the default knee
  Change(kParamClipThreshold, -6.0);
  Change(kParamKnee, 0.0);
  Run(0.7, 0.7);
  EXPECT_EQ(frame[kPostClip0], std::pow(10.0, -6.0 / 20.0));
}

TEST_F(ChainTest, ConstantGainAloneRecomputesAndStartsNoRamp) {
  Start();
  chain.clip_threshold = 123.0; // shows whether the coefficients were recomputed
  Change(kParamConstantGain, 1.0);
  ExpectAllRampsIdle(chain);
  EXPECT_EQ(chain.clip_threshold, std::pow(10.0, -1.5 / 20.0));
  EXPECT_EQ(chain.last_parameters[kParamConstantGain], 1.0);
}

TEST_F(ChainTest, UnchangedParametersReturnAtOnce) {
  Start();
  Change(kParamInGain, 6.0);
  Run(0.1, 0.1);
  const SampleChain before = chain;
  chain.clip_threshold = 123.0;
  chain.UpdateParameters(params);
  EXPECT_EQ(chain.clip_threshold, 123.0);
  EXPECT_EQ(chain.input_gain.remaining, before.input_gain.remaining);
  EXPECT_EQ(chain.input_gain.step, before.input_gain.step);
}

TEST_F(ChainTest, NaNParameterCountsAsAChangeEveryTime) {
  Start();
  Change(kParamKnee, kNaN);
  EXPECT_TRUE(std::isnan(chain.last_parameters[kParamKnee]));
  chain.clip_threshold = 123.0;
  chain.UpdateParameters(params); // same snapshot, but NaN != NaN
  EXPECT_EQ(chain.clip_threshold, std::pow(10.0, -1.5 / 20.0));
}

TEST_F(ChainTest, NonFiniteLevelsFallBackToTheirDefaults) {
  Start();
  const double inf = std::numeric_limits<double>::infinity();
  params = {kNaN, kNaN, -inf, inf, kNaN, kNaN, kNaN, 1.0, 1.0, kNaN};
  chain.UpdateParameters(params);
  SampleChain reference;
  reference.Prepare(48000.0);
  reference.UpdateParameters(kParameterDefaults);
  EXPECT_EQ(chain.clip_threshold, reference.clip_threshold);
  EXPECT_EQ(chain.knee_lower, reference.knee_lower);
  EXPECT_EQ(chain.knee_upper, reference.knee_upper);
  EXPECT_EQ(chain.knee_width, reference.knee_width);
  EXPECT_EQ(chain.limiter_threshold, reference.limiter_threshold);
  EXPECT_EQ(chain.ceiling, reference.ceiling);
  EXPECT_EQ(chain.release_step, reference.release_step);
  ExpectAllRampsIdle(chain); // the gain targets did not move
  EXPECT_EQ(chain.input_gain.current, 1.0);
  EXPECT_EQ(chain.output_gain.current, 1.0);
}

TEST_F(ChainTest, NaNSwitchReadsAsOff) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = kNaN;
  p[kParamLimiterEnabled] = kNaN;
  Start(p);
  EXPECT_EQ(chain.clipper_mix.current, 0.0);
  EXPECT_EQ(chain.limiter_mix.current, 0.0);
}

TEST_F(ChainTest, SwitchThresholdIsOneHalf) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = 0.5;
  p[kParamLimiterEnabled] = 0.49;
  Start(p);
  EXPECT_EQ(chain.clipper_mix.current, 1.0);
  EXPECT_EQ(chain.limiter_mix.current, 0.0);
}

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
    chain.limiter_gain = 0.25;
    const SampleChain before = chain;
    chain.Prepare(c.host);
    EXPECT_EQ(chain.sample_rate, c.chain) << c.host;
    EXPECT_FALSE(chain.prepared);
    EXPECT_EQ(chain.limiter_gain, 1.0);
    EXPECT_EQ(chain.input_gain.remaining, before.input_gain.remaining);
    EXPECT_EQ(chain.input_gain.target, before.input_gain.target);
    EXPECT_EQ(chain.clip_threshold, before.clip_threshold);
    EXPECT_EQ(chain.release_step, before.release_step);
    EXPECT_EQ(chain.last_parameters, before.last_parameters);
  }
}

TEST_F(ChainTest, UpdateAfterPrepareSnapsEvenWithoutAChange) {
  Start();
  Change(kParamInGain, 6.0); // ramp running
  Run(0.1, 0.1);
  chain.Prepare(48000.0);
  chain.UpdateParameters(params);
  ExpectAllRampsIdle(chain);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
  EXPECT_TRUE(chain.prepared);
}

TEST_F(ChainTest, ResetInHeavyLimitingEndsTheReductionAtOnce) {
  ParameterSnapshot p = kParameterDefaults;
  p[kParamClipperEnabled] = 0.0;
  Start(p);
  Run(4.0 * chain.limiter_threshold, 0.0);
  ASSERT_EQ(chain.limiter_gain, 0.25);
  chain.Prepare(48000.0);
  chain.UpdateParameters(params);
  Run(0.1, 0.1);
  EXPECT_EQ(chain.limiter_gain, 1.0);
  EXPECT_EQ(frame[kLimitGR], 0.0);
  Run(2.0 * chain.limiter_threshold, 0.0); // the next peak brings it back in its own frame
  EXPECT_EQ(chain.limiter_gain, 0.5);
}

TEST_F(ChainTest, RateChangeRescalesRampsAndRelease) {
  Start(kParameterDefaults, 44100.0);
  Change(kParamInGain, 6.0);
  EXPECT_EQ(chain.input_gain.remaining, 132);
  const double release_44k = chain.release_step;

  chain.Prepare(96000.0);
  chain.UpdateParameters(params);
  Change(kParamInGain, 0.0);
  EXPECT_EQ(chain.input_gain.remaining, 288);
  // still 15 dB per second: one second of steps gives the same rise
  EXPECT_NEAR(96000.0 * 20.0 * std::log10(chain.release_step), 15.0, 1e-9);
  EXPECT_NEAR(44100.0 * 20.0 * std::log10(release_44k), 15.0, 1e-9);
}

TEST_F(ChainTest, BelowOneHertzTheChainRunsAtOneHertz) {
  Start(kParameterDefaults, 0.25);
  EXPECT_EQ(chain.sample_rate, 1.0);
  EXPECT_EQ(chain.release_step, std::pow(10.0, 15.0 / 20.0));
  Change(kParamInGain, 6.0);
  EXPECT_EQ(chain.input_gain.remaining, 1);
  Run(0.1, 0.1);
  EXPECT_EQ(chain.input_gain.current, kSixDb);
}

} // namespace
} // namespace kest
