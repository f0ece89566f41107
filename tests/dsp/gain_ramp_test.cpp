/*
 * Pins down how a GainRamp moves by reading its members after Snap, Retarget and Advance. Snap
 * sets current and target together and leaves no frames to go; Retarget spreads the distance over
 * a number of frames unless the target is unchanged; Advance takes one step and lands on the
 * target itself at the last one. Comparisons are exact, so a change in rounding shows as a
 * failure.
 */
#include "dsp/gain_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kest {
namespace {

TEST(GainRamp, MovesFromTheFirstAdvanceAndLandsExactlyOnTheLastOne) {
  GainRamp ramp;
  ramp.Snap(0.0);
  ramp.Retarget(1.0, 3); // steps of 1/3 would not sum to 1.0 exactly
  EXPECT_EQ(ramp.mRemaining, 3);
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 1.0 / 3.0);
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 1.0 / 3.0 + 1.0 / 3.0);
  EXPECT_LT(ramp.mCurrent, 1.0);
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 1.0);
  EXPECT_EQ(ramp.mRemaining, 0);
  ramp.Advance(); // idle: nothing moves
  EXPECT_EQ(ramp.mCurrent, 1.0);
  EXPECT_EQ(ramp.mRemaining, 0);
}

TEST(GainRamp, LengthOneReachesTheTargetOnTheFirstFrame) {
  GainRamp ramp;
  ramp.Snap(0.25);
  ramp.Retarget(0.75, 1);
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 0.75);
  EXPECT_EQ(ramp.mRemaining, 0);
}

TEST(GainRamp, UnchangedTargetLeavesARunningRampAlone) {
  GainRamp ramp;
  ramp.Snap(0.0);
  ramp.Retarget(1.0, 10);
  for (int i = 0; i < 4; ++i)
    ramp.Advance();
  // Four of ten steps are done, so 6 must remain; a restart would put the count back to 10.
  const GainRamp before = ramp;
  ramp.Retarget(1.0, 10);
  EXPECT_EQ(ramp.mCurrent, before.mCurrent);
  EXPECT_EQ(ramp.mStep, before.mStep);
  EXPECT_EQ(ramp.mRemaining, 6);
}

TEST(GainRamp, RestartRunsFromCurrentOverTheFullLength) {
  GainRamp ramp;
  ramp.Snap(1.0);
  ramp.Retarget(0.0, 10);
  for (int i = 0; i < 4; ++i)
    ramp.Advance();
  const double from = ramp.mCurrent;
  ramp.Retarget(1.0, 10);
  EXPECT_EQ(ramp.mRemaining, 10);
  // The new step covers what is left from the present value: from about 0.6 to 1.0 over 10 frames
  // gives about 0.04.
  EXPECT_EQ(ramp.mStep, (1.0 - from) / 10);
  for (int i = 0; i < 9; ++i) {
    ramp.Advance();
    EXPECT_LT(ramp.mCurrent, 1.0) << "frame " << i + 1;
  }
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 1.0);
}

TEST(GainRamp, SnapStopsARunningRamp) {
  GainRamp ramp;
  ramp.Snap(0.0);
  ramp.Retarget(1.0, 10);
  ramp.Advance();
  ramp.Snap(0.5);
  EXPECT_EQ(ramp.mCurrent, 0.5);
  EXPECT_EQ(ramp.mTarget, 0.5);
  EXPECT_EQ(ramp.mRemaining, 0);
  ramp.Advance();
  EXPECT_EQ(ramp.mCurrent, 0.5);
}

TEST(GainRamp, NaNTargetAlwaysCountsAsAChange) {
  GainRamp ramp;
  ramp.Snap(std::numeric_limits<double>::quiet_NaN());
  ramp.Retarget(1.0, 4);
  EXPECT_EQ(ramp.mRemaining, 4);
  // Makes the ramp idle with a NaN target, so the next Retarget compares NaN with NaN, which is
  // unequal and starts a ramp.
  ramp.mRemaining = 0;
  ramp.mTarget = std::numeric_limits<double>::quiet_NaN();
  ramp.Retarget(std::numeric_limits<double>::quiet_NaN(), 4);
  EXPECT_EQ(ramp.mRemaining, 4);
}

} // namespace
} // namespace kest
