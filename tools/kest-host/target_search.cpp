#include "target_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace kest_host {

namespace {

constexpr double kAim = kTargetTolerance / 2;
// Enough for the slowest search seen, few enough that a curve no model
// fits ends in seconds.
constexpr int kMostPasses = 32;
constexpr int kMostGainPasses = 16;
// Where the true-peak limit moves the Ceiling, a peak within this of the
// limit is close enough; the search aims at the middle of that band, so a
// small change in the overshoot lands inside it too.
constexpr double kPeakSlack = 0.3;
constexpr double kPeakAim = kPeakSlack / 2;
// The true peak moves by about as much as the Ceiling: a gap narrower than
// this between Ceilings tried changes nothing that matters.
constexpr double kNarrowestGap = 0.1;

// A pass at the one Ceiling of a gain search.
struct Point {
  double gain = 0.0, lufs = -INFINITY;
};

// What one In Gain does, whatever the Ceiling: the limiter's make-up only
// scales what it lets through, so a pass at gain g and Ceiling c gives
// level(g) + c LUFS and a true peak peakAbove(g) over that.
struct Drive {
  double gain = 0.0;
  double level = -INFINITY; // LUFS at a Ceiling of 0 dB
  double peakAbove = NAN;   // true peak minus loudness; NaN where not measured
};

class Search {
public:
  Search(const TargetGoal& goal, const std::function<double(double, double)>& render,
         const std::function<double()>& truePeak,
         const std::function<void(const TargetPass&)>& passDone)
      : mGoal(goal), mRender(render), mTruePeak(truePeak), mPassDone(passDone) {}

  TargetResult Run() {
    const double ceiling = std::clamp(mGoal.startCeilingDb, mGoal.ceilingLow, mGoal.ceilingHigh);
    const double gain = std::clamp(mGoal.startGainDb, mGoal.gainLow, mGoal.gainHigh);
    // Under a limit a first pass louder than the target measures its true
    // peak. When that already stands too far over its loudness, less drive
    // will not do better (the clipper squares the waves more the harder it
    // is driven): the Ceiling must come down, and the search for it starts
    // from here.
    const TargetPass start = Pass(gain, ceiling, Peak::WhenLouder);
    if (mGoal.maxTruePeakDbtp && std::isfinite(start.lufs) && start.lufs > mGoal.lufs + kAim &&
        DriveOf(start).peakAbove > *mGoal.maxTruePeakDbtp - mGoal.lufs)
      return LowerTheCeiling(start);
    // Else first the gain that meets the loudness at the Ceiling given: with
    // no true-peak limit, or a peak under it there, that is the answer.
    const std::optional<TargetPass> first = SolveGain(start);
    if (!first)
      return Unreached();
    if (!mGoal.maxTruePeakDbtp || first->truePeakDbtp <= *mGoal.maxTruePeakDbtp)
      return Reached(*first);
    return LowerTheCeiling(*first);
  }

private:
  // The peak is over the limit at the Ceiling given. Harder drive with a
  // lower Ceiling keeps the loudness and, once the clipper squares the
  // waves, lowers the peak against it: find the least drive (the highest
  // Ceiling) whose peak over the loudness fits under the limit. Every pass
  // here measures its true peak, which says at once, for its gain, what the
  // peak would be at the Ceiling that meets the loudness.
  TargetResult LowerTheCeiling(const TargetPass& first) {
    const double wanted = *mGoal.maxTruePeakDbtp - mGoal.lufs; // peak over loudness allowed
    Drive over = DriveOf(first), previous = over;
    std::optional<Drive> under;
    // LU of level per dB the peak over the loudness falls: about two where
    // the clipper starts to work, as its overshoot grows with the drive;
    // then as the last two steps showed.
    double stride = 2.0;
    int sameSide = 0; // passes in a row on one side of the bracket
    bool lastMet = false;
    while (static_cast<int>(mResult.passes.size()) < kMostPasses) {
      double gain;
      if (under) {
        if (CeilingFor(over) - CeilingFor(*under) < kNarrowestGap)
          break;
        // Secant on the peak over the loudness inside the bracket; halving
        // when it lands near an end or one end has stayed put twice.
        const double width = under->gain - over.gain;
        gain = over.gain +
               (over.peakAbove - (wanted - kPeakAim)) * width / (over.peakAbove - under->peakAbove);
        if (!(gain > over.gain + 0.1 * width && gain < under->gain - 0.1 * width) ||
            sameSide >= 2) {
          gain = over.gain + width / 2;
          sameSide = 0;
        }
      } else {
        if (over.gain >= GainLimit() - 1e-3)
          break; // the most drive the ranges allow is still over
        // Lower the Ceiling (raise the level) by the peak's excess over the
        // aim, times the stride.
        const double step = (over.peakAbove - (wanted - kPeakAim)) * stride;
        gain = std::min(GainForLevel(over.level + step), GainLimit());
        gain = std::max(gain, over.gain + 0.05);
      }
      const double ceiling =
          std::clamp(mGoal.lufs - LevelAt(gain), mGoal.ceilingLow, mGoal.ceilingHigh);
      const TargetPass pass = Pass(gain, ceiling, Peak::Always);
      if (!std::isfinite(pass.lufs))
        break;
      const Drive d = DriveOf(pass);
      const bool meets = d.peakAbove <= wanted;
      if (meets && d.peakAbove >= wanted - kPeakSlack) {
        if (std::optional<TargetPass> done = Settle(pass))
          return Reached(*done);
      }
      if (meets) {
        if (!under || d.gain < under->gain)
          under = d;
      } else {
        if (!under) {
          // Where the peak rose, or fell too little to measure, double it.
          const double fell = previous.peakAbove - d.peakAbove;
          const double rose = d.level - previous.level;
          stride = fell > 0.05 && rose > 0.0 ? std::clamp(rose / fell, 1.0, 8.0)
                                             : std::min(2.0 * stride, 8.0);
        }
        if (d.gain > over.gain && (!under || d.gain < under->gain))
          over = d;
        previous = d;
      }
      sameSide = under && meets == lastMet ? sameSide + 1 : 0;
      lastMet = meets;
    }
    // No pass landed in the band under the limit: the least drive that met
    // it will do.
    if (under) {
      if (std::optional<TargetPass> done = Settle(At(*under)))
        return Reached(*done);
    }
    return Unreached();
  }

  // The pass for this drive at the Ceiling that meets the loudness: the
  // pass itself when it does and is the latest render (OUT receives the
  // latest render), else one more render.
  std::optional<TargetPass> Settle(const TargetPass& pass) {
    const double limit = *mGoal.maxTruePeakDbtp;
    const TargetPass& last = mResult.passes.back();
    if (Hit(pass.lufs) && pass.truePeakDbtp <= limit && last.gainDb == pass.gainDb &&
        last.ceilingDb == pass.ceilingDb)
      return pass;
    const double ceiling =
        std::clamp(mGoal.lufs - (pass.lufs - pass.ceilingDb), mGoal.ceilingLow, mGoal.ceilingHigh);
    const TargetPass again = Pass(pass.gainDb, ceiling, Peak::Always);
    if (Hit(again.lufs) && again.truePeakDbtp <= limit)
      return again;
    return std::nullopt;
  }

  // The measured pass behind a drive.
  TargetPass At(const Drive& d) const {
    for (auto it = mResult.passes.rbegin(); it != mResult.passes.rend(); ++it)
      if (it->gainDb == d.gain && !std::isnan(it->truePeakDbtp))
        return *it;
    return mResult.passes.back();
  }

  Drive DriveOf(const TargetPass& pass) const {
    return {pass.gainDb, pass.lufs - pass.ceilingDb, pass.truePeakDbtp - pass.lufs};
  }

  double CeilingFor(const Drive& d) const { return mGoal.lufs - d.level; }

  // The most In Gain worth trying: the top of its range, or less where the
  // Ceiling would have to go under its range to hold the loudness.
  double GainLimit() const {
    return std::min(mGoal.gainHigh, GainForLevel(mGoal.lufs - mGoal.ceilingLow));
  }

  // The level curve through the passes so far, straight between them;
  // beyond them at the slope of the nearest two, kept within what a clipper
  // and a limiter do (at most 1 LU per dB, at least a quarter).
  double LevelAt(double gain) const {
    if (mLevels.empty())
      return -INFINITY;
    auto above = mLevels.lower_bound(gain);
    if (above != mLevels.end() && above->first == gain)
      return above->second;
    double straight;
    Level near;
    if (above != mLevels.begin() && above != mLevels.end()) {
      const auto below = std::prev(above);
      straight = below->second + (gain - below->first) * (above->second - below->second) /
                                     (above->first - below->first);
      near = gain - below->first < above->first - gain ? below : above;
    } else {
      const bool low = above == mLevels.begin();
      near = low ? mLevels.begin() : std::prev(mLevels.end());
      straight = near->second + (gain - near->first) * EdgeSlope(low);
    }
    // The curve bends (the clipper takes more of each further dB): a
    // parabola through the three passes nearest to gain follows it better,
    // where it stays within the slopes the chain can have.
    if (mLevels.size() < 3)
      return straight;
    std::vector<Level> nearest;
    for (Level it = mLevels.begin(); it != mLevels.end(); ++it)
      nearest.push_back(it);
    std::partial_sort(nearest.begin(), nearest.begin() + 3, nearest.end(),
                      [gain](Level a, Level b) {
                        return std::fabs(a->first - gain) < std::fabs(b->first - gain);
                      });
    double curved = 0.0;
    for (int i = 0; i < 3; ++i) {
      double term = nearest[i]->second;
      for (int j = 0; j < 3; ++j)
        if (j != i)
          term *= (gain - nearest[j]->first) / (nearest[i]->first - nearest[j]->first);
      curved += term;
    }
    const double slope = (curved - near->second) / (gain - near->first);
    return slope >= 0.25 && slope <= 1.0 ? curved : straight;
  }

  double EdgeSlope(bool low) const {
    if (mLevels.size() < 2)
      return 1.0; // the clean chain's, where nothing clips yet
    const auto a = low ? mLevels.begin() : std::prev(mLevels.end(), 2);
    const auto b = std::next(a);
    return std::clamp((b->second - a->second) / (b->first - a->first), 0.25, 1.0);
  }

  // The In Gain at which the level curve reads level.
  double GainForLevel(double level) const {
    if (mLevels.empty())
      return mGoal.gainHigh;
    for (auto it = mLevels.begin(); std::next(it) != mLevels.end(); ++it) {
      const auto next = std::next(it);
      if ((it->second <= level && level <= next->second) ||
          (next->second <= level && level <= it->second)) {
        if (next->second == it->second)
          return it->first;
        return it->first +
               (level - it->second) * (next->first - it->first) / (next->second - it->second);
      }
    }
    const bool low = level < mLevels.begin()->second;
    const auto near = low ? mLevels.begin() : std::prev(mLevels.end());
    return near->first + (level - near->second) / EdgeSlope(low);
  }

  TargetResult Reached(const TargetPass& pass) {
    mResult.reached = true;
    mResult.chosen = pass;
    return mResult;
  }

  // Out of reach: the closest pass, with its true peak measured where a
  // limit was given, so that what is reported is known in full.
  TargetResult Unreached() {
    if (mGoal.maxTruePeakDbtp && std::isnan(mResult.chosen.truePeakDbtp) &&
        std::isfinite(mResult.chosen.lufs)) {
      const TargetPass& last = mResult.passes.back();
      if (last.gainDb == mResult.chosen.gainDb && last.ceilingDb == mResult.chosen.ceilingDb)
        MeasurePeak(mResult.passes.back(), false);
      else
        Pass(mResult.chosen.gainDb, mResult.chosen.ceilingDb, Peak::Always);
    }
    mResult.reached = false;
    return mResult;
  }

  // The true peak of the pass just rendered, recorded on it; announced
  // with the pass unless the pass has been already.
  void MeasurePeak(TargetPass& pass, bool announce = true) {
    pass.truePeakDbtp = mTruePeak();
    if (mResult.chosen.gainDb == pass.gainDb && mResult.chosen.ceilingDb == pass.ceilingDb)
      mResult.chosen.truePeakDbtp = pass.truePeakDbtp;
    if (Closer(pass))
      mResult.chosen = pass;
    if (announce)
      mPassDone(pass);
  }

  // Which passes measure their true peak under a limit, beside every pass
  // that meets the loudness: only where it decides something.
  enum class Peak { WhenHit, WhenLouder, Always };

  // One render.
  TargetPass Pass(double gain, double ceiling, Peak peak) {
    TargetPass pass;
    pass.gainDb = gain;
    pass.ceilingDb = ceiling;
    pass.lufs = mRender(gain, ceiling);
    pass.truePeakDbtp = NAN;
    mResult.passes.push_back(pass);
    if (Closer(pass))
      mResult.chosen = pass;
    if (std::isfinite(pass.lufs)) {
      mLevels[gain] = pass.lufs - ceiling;
      const bool measure = peak == Peak::Always || Hit(pass.lufs) ||
                           (peak == Peak::WhenLouder && pass.lufs > mGoal.lufs);
      if (mGoal.maxTruePeakDbtp && measure) {
        MeasurePeak(mResult.passes.back());
        return mResult.passes.back();
      }
    }
    mPassDone(pass);
    return pass;
  }

  // Whether pass comes closer to the goal than the closest so far: by its
  // loudness, plus its peak's excess over a limit; under a limit a pass
  // whose peak is known beats one whose peak is not.
  bool Closer(const TargetPass& pass) const {
    if (mResult.passes.size() == 1)
      return true;
    const bool limit = mGoal.maxTruePeakDbtp.has_value();
    const auto miss = [&](const TargetPass& p) {
      double m = std::isfinite(p.lufs) ? std::fabs(p.lufs - mGoal.lufs) : INFINITY;
      if (limit && std::isfinite(p.truePeakDbtp) && p.truePeakDbtp > *mGoal.maxTruePeakDbtp)
        m += p.truePeakDbtp - *mGoal.maxTruePeakDbtp;
      return m;
    };
    const TargetPass& chosen = mResult.chosen;
    if (limit && std::isnan(pass.truePeakDbtp) != std::isnan(chosen.truePeakDbtp))
      return !std::isnan(pass.truePeakDbtp);
    return miss(pass) < miss(chosen);
  }

  bool Hit(double lufs) const { return std::fabs(lufs - mGoal.lufs) <= kAim; }

  // The gain at this ceiling that meets the loudness target; nothing when
  // the gain's range cannot reach it.
  std::optional<TargetPass> SolveGain(const TargetPass& start) {
    const double ceiling = start.ceilingDb;
    TargetPass pass = start;
    if (Hit(pass.lufs))
      return pass;
    std::optional<Point> below, above; // the bracket: quieter and louder than the target
    int sameSide = 0;
    for (int n = 1; n < kMostGainPasses; ++n) {
      const Point last{pass.gainDb, pass.lufs};
      (last.lufs < mGoal.lufs ? below : above) = last;
      double gain;
      if (below && above) {
        // Secant inside the bracket; halving when it lands near an end or
        // when one end has stayed put for two passes (a flat, clipped curve).
        const double width = above->gain - below->gain;
        gain = std::isfinite(below->lufs)
                   ? below->gain + (mGoal.lufs - below->lufs) * width / (above->lufs - below->lufs)
                   : NAN;
        if (!(gain > below->gain + 0.01 * width && gain < above->gain - 0.01 * width) ||
            sameSide >= 2) {
          gain = below->gain + width / 2;
          sameSide = 0;
        }
      } else {
        // One side only: along the level curve the passes have shown, up to
        // the range's end.
        gain = std::isfinite(last.lufs) ? GainForLevel(mGoal.lufs - ceiling) : mGoal.gainHigh;
        gain = std::clamp(gain, mGoal.gainLow, mGoal.gainHigh);
        if (gain == last.gain)
          return std::nullopt; // at the end of the range and still short of the target
      }
      // A pass at the range's end may be the closest one if the target is
      // out of reach: under a limit its peak is then wanted too.
      pass = Pass(gain, ceiling,
                  gain == mGoal.gainLow || gain == mGoal.gainHigh ? Peak::Always : Peak::WhenHit);
      if (Hit(pass.lufs))
        return pass;
      const bool quieter = pass.lufs < mGoal.lufs;
      const bool wasQuieter = last.lufs < mGoal.lufs;
      sameSide = quieter == wasQuieter ? sameSide + 1 : 0;
      if (below && above && std::fabs(above->gain - below->gain) < 1e-4)
        break; // the loudness jumps across the target: no gain meets it
    }
    // Out of passes: near enough still counts.
    if (std::fabs(pass.lufs - mGoal.lufs) <= kTargetTolerance) {
      if (mGoal.maxTruePeakDbtp && std::isnan(pass.truePeakDbtp)) {
        MeasurePeak(mResult.passes.back(), false);
        pass = mResult.passes.back();
      }
      return pass;
    }
    return std::nullopt;
  }

  const TargetGoal& mGoal;
  const std::function<double(double, double)>& mRender;
  const std::function<double()>& mTruePeak;
  const std::function<void(const TargetPass&)>& mPassDone;
  TargetResult mResult;
  std::map<double, double> mLevels; // In Gain -> level at a Ceiling of 0 dB, as measured
  using Level = std::map<double, double>::const_iterator;
};

} // namespace

TargetResult SearchTarget(const TargetGoal& goal,
                          const std::function<double(double gainDb, double ceilingDb)>& render,
                          const std::function<double()>& truePeak,
                          const std::function<void(const TargetPass&)>& passDone) {
  return Search(goal, render, truePeak, passDone).Run();
}

} // namespace kest_host
