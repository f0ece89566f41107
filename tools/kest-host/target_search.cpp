#include "target_search.h"

#include <algorithm>
#include <cmath>

namespace kest_host {

namespace {

constexpr double kAim = kTargetTolerance / 2;
constexpr int kMostGainPasses = 16;
constexpr int kMostCeilingMoves = 8;
// Below the true-peak limit by this much, so that the next gain search,
// which may clip a little harder, does not push the peak back over it.
constexpr double kPeakMargin = 0.05;

struct Point {
  double gain = 0.0, lufs = -INFINITY;
};

class Search {
public:
  Search(const TargetGoal& goal, const std::function<double(double, double)>& render,
         const std::function<double()>& truePeak,
         const std::function<void(const TargetPass&)>& passDone)
      : mGoal(goal), mRender(render), mTruePeak(truePeak), mPassDone(passDone) {}

  TargetResult Run() {
    double ceiling = std::clamp(mGoal.startCeilingDb, mGoal.ceilingLow, mGoal.ceilingHigh);
    double gain = std::clamp(mGoal.startGainDb, mGoal.gainLow, mGoal.gainHigh);
    // The Ceiling's bracket: over holds a ceiling whose pass met the loudness
    // with too high a peak (and that pass); at or below tooLow the gain's
    // range could not make up the loudness.
    std::optional<TargetPass> over, earlierOver;
    double tooLow = -INFINITY;
    for (int move = 0; move < kMostCeilingMoves; ++move) {
      std::optional<TargetPass> pass = SolveGain(ceiling, gain);
      if (pass) {
        pass->truePeakDbtp = mTruePeak();
        mResult.passes.back().truePeakDbtp = pass->truePeakDbtp;
        if (mResult.chosen.gainDb == pass->gainDb && mResult.chosen.ceilingDb == pass->ceilingDb)
          mResult.chosen.truePeakDbtp = pass->truePeakDbtp;
        mPassDone(*pass);
        if (!mGoal.maxTruePeakDbtp || pass->truePeakDbtp <= *mGoal.maxTruePeakDbtp) {
          mResult.reached = true;
          mResult.chosen = *pass;
          return mResult;
        }
        earlierOver = over;
        over = pass;
      } else {
        if (!over)
          return mResult; // out of reach at the Ceiling given
        tooLow = ceiling;
      }
      // Everything after the limiter scales with the Ceiling, so at one gain
      // the peak falls by as much as the Ceiling; but the gain that makes up
      // the loudness clips harder and raises the peak again. The first move
      // assumes dB for dB, later ones the slope the earlier moves showed;
      // a move past the bracket halves it instead.
      const double wanted = *mGoal.maxTruePeakDbtp - kPeakMargin;
      double slope = 1.0;
      if (earlierOver && earlierOver->ceilingDb != over->ceilingDb)
        slope = std::clamp((over->truePeakDbtp - earlierOver->truePeakDbtp) /
                               (over->ceilingDb - earlierOver->ceilingDb),
                           0.2, 1.0);
      double next =
          std::max(mGoal.ceilingLow, over->ceilingDb - (over->truePeakDbtp - wanted) / slope);
      if (next <= tooLow)
        next = (tooLow + over->ceilingDb) / 2;
      if (next >= over->ceilingDb || over->ceilingDb - next < 0.005)
        return mResult; // the Ceiling has no room left
      gain = std::clamp(over->gainDb + (over->ceilingDb - next) / mSlope, mGoal.gainLow,
                        mGoal.gainHigh);
      ceiling = next;
    }
    return mResult;
  }

private:
  TargetPass Pass(double gain, double ceiling) {
    TargetPass pass;
    pass.gainDb = gain;
    pass.ceilingDb = ceiling;
    pass.lufs = mRender(gain, ceiling);
    // The true peak is measured only where it decides something: on the
    // pass that meets the loudness (Run), and on a closest pass that failed.
    pass.truePeakDbtp = NAN;
    mResult.passes.push_back(pass);
    if (!Hit(pass.lufs))
      mPassDone(pass);
    if (Closer(pass))
      mResult.chosen = pass;
    return pass;
  }

  // Whether pass comes closer to the goal than the closest so far.
  bool Closer(const TargetPass& pass) const {
    if (mResult.passes.size() == 1)
      return true;
    const auto miss = [this](const TargetPass& p) {
      double m = std::isfinite(p.lufs) ? std::fabs(p.lufs - mGoal.lufs) : INFINITY;
      if (mGoal.maxTruePeakDbtp && std::isfinite(p.truePeakDbtp) &&
          p.truePeakDbtp > *mGoal.maxTruePeakDbtp)
        m += p.truePeakDbtp - *mGoal.maxTruePeakDbtp;
      return m;
    };
    return miss(pass) < miss(mResult.chosen);
  }

  bool Hit(double lufs) const { return std::fabs(lufs - mGoal.lufs) <= kAim; }

  // The gain at this ceiling that meets the loudness target; nothing when
  // the gain's range cannot reach it.
  std::optional<TargetPass> SolveGain(double ceiling, double start) {
    TargetPass pass = Pass(start, ceiling);
    if (Hit(pass.lufs))
      return pass;
    std::optional<Point> below, above; // the bracket: quieter and louder than the target
    Point last{pass.gainDb, pass.lufs};
    std::optional<Point> previous;
    int sameSide = 0;
    for (int n = 1; n < kMostGainPasses; ++n) {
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
        // One side only: step by the measured slope (1 LU per dB to begin
        // with, at least 0.25 so a flat curve still moves), up to the range end.
        double slope = mSlope;
        if (previous && std::isfinite(previous->lufs) && std::isfinite(last.lufs) &&
            previous->gain != last.gain)
          slope = std::max(0.25, (last.lufs - previous->lufs) / (last.gain - previous->gain));
        gain = std::isfinite(last.lufs) ? last.gain + (mGoal.lufs - last.lufs) / slope
                                        : mGoal.gainHigh;
        gain = std::clamp(gain, mGoal.gainLow, mGoal.gainHigh);
        if (gain == last.gain)
          return std::nullopt; // at the end of the range and still short of the target
      }
      pass = Pass(gain, ceiling);
      // The loudness curve's slope here, for the next search's first step.
      if (std::isfinite(pass.lufs) && std::isfinite(last.lufs) && pass.gainDb != last.gain)
        mSlope = std::clamp((pass.lufs - last.lufs) / (pass.gainDb - last.gain), 0.25, 1.0);
      if (Hit(pass.lufs))
        return pass;
      const bool quieter = pass.lufs < mGoal.lufs;
      const bool wasQuieter = last.lufs < mGoal.lufs;
      sameSide = quieter == wasQuieter ? sameSide + 1 : 0;
      previous = last;
      last = {pass.gainDb, pass.lufs};
      if (below && above && std::fabs(above->gain - below->gain) < 1e-4)
        break; // the loudness jumps across the target: no gain meets it
    }
    // Out of passes: near enough still counts.
    if (std::fabs(pass.lufs - mGoal.lufs) <= kTargetTolerance)
      return pass;
    return std::nullopt;
  }

  const TargetGoal& mGoal;
  const std::function<double(double, double)>& mRender;
  const std::function<double()>& mTruePeak;
  const std::function<void(const TargetPass&)>& mPassDone;
  TargetResult mResult;
  double mSlope = 1.0; // LU per dB of In Gain, as the last passes showed
};

} // namespace

TargetResult SearchTarget(const TargetGoal& goal,
                          const std::function<double(double gainDb, double ceilingDb)>& render,
                          const std::function<double()>& truePeak,
                          const std::function<void(const TargetPass&)>& passDone) {
  return Search(goal, render, truePeak, passDone).Run();
}

} // namespace kest_host
