// The target search against loudness curves given as formulas, so that its
// bracketing, its stalls and its ends can be seen without rendering.

#include "target_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace kest_host {
namespace {

// A programme through a clipper and a limiter, reduced to two curves of the
// In Gain g: the loudness at the Ceiling's default of -1 dB, and the true
// peak above the loudness, which shrinks as harder clipping squares the
// waves. Below the limiter everything scales with the Ceiling c. Where
// overshoot is given, the true peak is instead the Ceiling plus the
// inter-sample overshoot at that gain, which grows with the drive.
struct Curve {
  std::function<double(double)> lufs;
  std::function<double(double)> peakAbove = [](double g) { return 14.0 - 0.4 * g; };
  std::function<double(double)> overshoot = {};
};

struct Outcome {
  TargetResult result;
  int passes = 0;
};

Outcome Search(const Curve& curve, double target, std::optional<double> limit) {
  TargetGoal goal;
  goal.lufs = target;
  goal.maxTruePeakDbtp = limit;
  double last = 0.0, lastGain = 0.0, lastCeiling = 0.0;
  Outcome outcome;
  outcome.result = SearchTarget(
      goal,
      [&](double g, double c) {
        lastGain = g;
        lastCeiling = c;
        last = curve.lufs(g) + (c + 1.0);
        return last;
      },
      [&] {
        return curve.overshoot ? lastCeiling + curve.overshoot(lastGain)
                               : last + curve.peakAbove(lastGain);
      },
      [&](const TargetPass&) { ++outcome.passes; });
  return outcome;
}

// Saturating: 1 LU per dB while the clipper idles (-26 LUFS at -12 dB),
// flattening towards the limiter's wall at -6 LUFS.
const Curve kSaturating{
    [](double g) { return -6.0 - 4.0 * std::log1p(std::exp(-(g - 8.0) / 4.0)); }};

TEST(TargetSearch, ReachesEveryReachableTargetWithinTheTolerance) {
  for (double target : {-23.0, -16.0, -14.0, -9.0})
    for (std::optional<double> limit :
         {std::optional<double>(), std::optional<double>(-1.0), std::optional<double>(-2.0)}) {
      SCOPED_TRACE(std::to_string(target) + (limit ? " under " + std::to_string(*limit) : ""));
      const Outcome o = Search(kSaturating, target, limit);
      ASSERT_TRUE(o.result.reached);
      const TargetPass& p = o.result.chosen;
      EXPECT_NEAR(p.lufs, target, kTargetTolerance / 2);
      EXPECT_GE(p.gainDb, -12.0);
      EXPECT_LE(p.gainDb, 18.0);
      if (limit) {
        EXPECT_LE(p.truePeakDbtp, *limit);
        EXPECT_GE(p.ceilingDb, -18.0);
      } else {
        EXPECT_EQ(p.ceilingDb, -1.0);
      }
      // The pass chosen is the last one rendered, the one OUT receives.
      EXPECT_EQ(o.result.passes.back().gainDb, p.gainDb);
      EXPECT_EQ(o.result.passes.back().ceilingDb, p.ceilingDb);
    }
}

// The true peak at Ceiling c with the gain that meets the target there.
double PeakAtCeiling(const Curve& curve, double target, double c) {
  double low = -12.0, high = 18.0;
  for (int i = 0; i < 60; ++i) {
    const double g = (low + high) / 2;
    (curve.lufs(g) + c + 1.0 < target ? low : high) = g;
  }
  return c + curve.overshoot(low);
}

TEST(TargetSearch, LandsCloseUnderTheLimitWhenTheOvershootGrowsWithTheDrive) {
  // The overshoot rises from 0.3 dB towards a few dB as the clipper is
  // driven, so lowering the Ceiling and making up the loudness first raises
  // the true peak before it lowers it.
  const auto overshoot = [](double rise, double middle) {
    return [=](double g) { return 0.3 + rise / (1.0 + std::exp(-(g - middle) / 0.8)); };
  };
  struct Case {
    double target, limit, rise, middle;
  };
  const Case cases[] = {
      {-14.0, -1.0, 3.0, 2.0}, {-14.0, -1.0, 4.0, 2.0}, {-16.0, -1.0, 4.0, 0.0},
      {-9.0, -1.0, 2.0, 6.0},  {-14.0, -2.0, 3.0, 2.0}, {-14.0, -1.0, 1.0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " under " + std::to_string(c.limit) + ", rise " +
                 std::to_string(c.rise) + " about " + std::to_string(c.middle));
    const Curve curve{kSaturating.lufs, {}, overshoot(c.rise, c.middle)};
    // The highest Ceiling at or under -1 dB that meets the limit: the least
    // clipping that does.
    double best = -1.0;
    while (best > -18.0 && PeakAtCeiling(curve, c.target, best) > c.limit)
      best -= 0.01;
    const Outcome o = Search(curve, c.target, c.limit);
    ASSERT_TRUE(o.result.reached);
    const TargetPass& p = o.result.chosen;
    EXPECT_NEAR(p.lufs, c.target, kTargetTolerance / 2);
    EXPECT_LE(p.truePeakDbtp, c.limit);
    EXPECT_GE(p.truePeakDbtp, c.limit - 0.3); // within a few tenths: no needless clipping
    EXPECT_GE(p.ceilingDb, best - 0.3);
    EXPECT_LE(o.passes, 8);
    EXPECT_EQ(o.result.passes.back().ceilingDb, p.ceilingDb);
  }
}

TEST(TargetSearch, EndsWithTheClosestPassWhereNoSettingReaches) {
  struct Case {
    const char* name;
    Curve curve;
    double target;
    std::optional<double> limit;
  };
  const Case cases[] = {
      // Louder than the curve's top at +18 dB.
      {"too loud", kSaturating, -4.0, {}},
      // Quieter than the curve's bottom at -12 dB.
      {"too quiet", kSaturating, -40.0, {}},
      {"silence", {[](double) { return -INFINITY; }}, -14.0, {}},
      // The loudness jumps over the target: no gain lands on it.
      {"jump", {[](double g) { return g < 3.0 ? -20.0 : -10.0; }}, -14.0, {}},
      // The peak stays 30 dB over the loudness: no Ceiling holds it to -10.
      {"peaky", {kSaturating.lufs, [](double) { return 30.0; }}, -14.0, -10.0},
      // The overshoot grows faster than the Ceiling falls, at every drive.
      {"overshoot outruns the Ceiling",
       {kSaturating.lufs, {}, [](double g) { return 3.0 + 2.0 * std::max(0.0, g); }},
       -14.0,
       -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Search(c.curve, c.target, c.limit);
    EXPECT_FALSE(o.result.reached);
    EXPECT_GE(o.passes, 1);
    EXPECT_LT(o.passes, 100); // it gives up instead of circling
    // Under a limit, the closest pass reported has its true peak measured.
    if (c.limit && std::isfinite(o.result.chosen.lufs)) {
      EXPECT_FALSE(std::isnan(o.result.chosen.truePeakDbtp));
    }
    // Without a peak limit, the closest pass is the one nearest the target.
    for (const TargetPass& p : o.result.passes) {
      if (!c.limit && std::isfinite(p.lufs)) {
        EXPECT_LE(std::fabs(o.result.chosen.lufs - c.target), std::fabs(p.lufs - c.target));
      }
    }
  }
}

} // namespace
} // namespace kest_host
