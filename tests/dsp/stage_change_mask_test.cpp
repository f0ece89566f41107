/*
 * Checks which mask a parameter change yields: each case edits a copy of the defaults and compares
 * the result with the expected number.
 */
#include "dsp/stage_change_mask.h"

#include <gtest/gtest.h>

#include <limits>

namespace kest {
namespace {

TEST(StageChangeMask, ClipperSectionWinsOverLimiterSection) {
  const struct {
    std::initializer_list<int> changed;
    int mask;
  } cases[] = {
      {{}, 0},
      {{kParamConstantGain}, 0},
      {{kParamRelease}, 2},
      {{kParamThreshold}, 2},
      {{kParamCeiling, kParamLimiterEnabled}, 2},
      {{kParamKnee}, 3},
      {{kParamInGain}, 3},
      {{kParamOutGain}, 3},
      {{kParamClipThreshold}, 3},
      {{kParamClipperEnabled}, 3},
      {{kParamKnee, kParamRelease}, 3},
      {{kParamRelease, kParamConstantGain, kParamInGain}, 3},
  };
  for (const auto& c : cases) {
    ParameterSnapshot current = kParameterDefaults;
    // Half a unit makes every listed entry differ from its default, whatever kind of value the
    // index holds.
    for (int i : c.changed)
      current[i] += 0.5;
    EXPECT_EQ(StageChangeMask(kParameterDefaults, current), c.mask)
        << "first changed index " << (c.changed.size() ? *c.changed.begin() : -1);
  }
}

TEST(StageChangeMask, NaNOnEitherSideIsAChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ParameterSnapshot with_nan = kParameterDefaults;
  with_nan[kParamCeiling] = nan;
  EXPECT_EQ(StageChangeMask(kParameterDefaults, with_nan), 2);
  EXPECT_EQ(StageChangeMask(with_nan, kParameterDefaults), 2);
  // NaN is unequal even to itself, so two identical snapshots still give 2. Constant gain counts
  // towards no mask, so NaN there gives 0.
  EXPECT_EQ(StageChangeMask(with_nan, with_nan), 2);
  with_nan = kParameterDefaults;
  with_nan[kParamConstantGain] = nan;
  EXPECT_EQ(StageChangeMask(with_nan, with_nan), 0);
}

} // namespace
} // namespace kest
