#include "target_search.h"

#include <algorithm>
#include <cmath>

namespace kest_host {

namespace {

constexpr double kAim = kTargetTolerance / 2;
constexpr int kMostGainPasses = 16;
constexpr int kMostCeilingMoves = 12;
// Where the true-peak limit moves the Ceiling, a peak within this of the
// limit is close enough; the Ceiling aims at the middle of that band, so a
// small change in the overshoot lands inside it too.
constexpr double kPeakSlack = 0.3;
constexpr double kPeakAim = kPeakSlack / 2;
// The true peak moves by about as much as the Ceiling: a gap narrower than
// this between Ceilings tried changes nothing that matters.
constexpr double kNarrowestGap = 0.1;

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
    // over: the lowest Ceiling whose pass met the loudness with too high a
    // peak; under: the highest one that met both; at or below tooLow the
    // gain's range could not make up the loudness.
    std::optional<TargetPass> over, under, solved, earlier;
    double tooLow = -INFINITY;
    int stalled = 0; // over passes in a row whose peak hardly followed the Ceiling
    for (int move = 0; move < kMostCeilingMoves; ++move) {
      // The last pass that met the loudness, moved with the Ceiling (dB for
      // dB after the limiter), is a point of this Ceiling's curve for free.
      std::optional<Point> known;
      if (solved && std::isfinite(solved->lufs))
        known = Point{solved->gainDb, solved->lufs + (ceiling - solved->ceilingDb)};
      std::optional<TargetPass> pass = SolveGain(ceiling, gain, known);
      double next;
      if (pass) {
        MeasurePeak(*pass);
        if (!mGoal.maxTruePeakDbtp)
          return Reached(*pass);
        const double limit = *mGoal.maxTruePeakDbtp;
        const bool meets = pass->truePeakDbtp <= limit;
        if (meets && (!under || pass->ceilingDb > under->ceilingDb))
          under = pass;
        if (!meets && (!over || pass->ceilingDb < over->ceilingDb))
          over = pass;
        // A pass at the Ceiling given that meets the limit ends the search
        // there; once the limit has moved the Ceiling, a pass close under it
        // does, as no higher Ceiling (less clipping) would meet it.
        if (meets && (!over || pass->truePeakDbtp >= limit - kPeakSlack ||
                      pass->ceilingDb >= mGoal.ceilingHigh))
          return Reached(*pass);
        earlier = solved;
        solved = pass;
        // The true peak overshoots the Ceiling by an amount that grows with
        // the drive, but slowly once the clipper works: step the Ceiling by
        // the peak's distance from the aim, as if the overshoot stayed put.
        // Where the peak has stopped following the Ceiling for more than one
        // move (the limiter does not reach the peaks yet), double the step
        // each time it stays so.
        if (!meets && earlier && earlier->truePeakDbtp > limit)
          stalled = earlier->truePeakDbtp - pass->truePeakDbtp <
                            0.5 * (earlier->ceilingDb - pass->ceilingDb)
                        ? stalled + 1
                        : 0;
        const double stride = meets ? 1.0 : std::ldexp(1.0, std::clamp(stalled - 1, 0, 3));
        next = pass->ceilingDb + (limit - kPeakAim - pass->truePeakDbtp) * stride;
        // Stay inside what the passes so far have shown.
        if (over && next >= over->ceilingDb)
          next = under ? (under->ceilingDb + over->ceilingDb) / 2 : over->ceilingDb;
        if (under && next <= under->ceilingDb)
          next = over ? (under->ceilingDb + over->ceilingDb) / 2 : under->ceilingDb;
      } else {
        if (!over)
          break; // out of reach at the Ceiling given
        tooLow = std::max(tooLow, ceiling);
        if (!under && over->ceilingDb - tooLow < kNarrowestGap)
          break;
        next = ((under ? under->ceilingDb : tooLow) + over->ceilingDb) / 2;
      }
      if (next <= tooLow) {
        // Between a Ceiling the gain cannot make up for and one with too
        // high a peak: halve that gap, till it is too narrow to matter.
        if (over->ceilingDb - tooLow < kNarrowestGap)
          break;
        next = (tooLow + over->ceilingDb) / 2;
      }
      next = std::clamp(next, mGoal.ceilingLow, mGoal.ceilingHigh);
      if (std::fabs(next - ceiling) < 0.005)
        break; // the Ceiling has no room left
      // The gain makes up the loudness the move takes: at the rate the last
      // two moves showed, else dB for dB after the limiter at the loudness
      // curve's slope last measured.
      if (solved) {
        double perCeilingDb = -1.0 / mSlope;
        if (earlier && earlier->ceilingDb != solved->ceilingDb)
          perCeilingDb = std::clamp((solved->gainDb - earlier->gainDb) /
                                        (solved->ceilingDb - earlier->ceilingDb),
                                    -4.0, -0.5);
        gain = std::clamp(solved->gainDb + (next - solved->ceilingDb) * perCeilingDb, mGoal.gainLow,
                          mGoal.gainHigh);
      }
      ceiling = next;
    }
    if (under) {
      // Out of moves past the best pass: OUT receives the last render, so
      // render the best one again unless it is the last.
      const TargetPass& last = mResult.passes.back();
      if (last.gainDb == under->gainDb && last.ceilingDb == under->ceilingDb)
        return Reached(*under);
      TargetPass pass = Pass(under->gainDb, under->ceilingDb);
      MeasurePeak(pass);
      return Reached(pass);
    }
    return mResult;
  }

private:
  // The true peak of the pass just rendered, recorded on it.
  void MeasurePeak(TargetPass& pass) {
    pass.truePeakDbtp = mTruePeak();
    mResult.passes.back().truePeakDbtp = pass.truePeakDbtp;
    if (mResult.chosen.gainDb == pass.gainDb && mResult.chosen.ceilingDb == pass.ceilingDb)
      mResult.chosen.truePeakDbtp = pass.truePeakDbtp;
    mPassDone(pass);
  }

  TargetResult Reached(const TargetPass& pass) {
    mResult.reached = true;
    mResult.chosen = pass;
    return mResult;
  }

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
  // the gain's range cannot reach it. known: a point of the curve at this
  // ceiling from an earlier pass, to start the secant from.
  std::optional<TargetPass> SolveGain(double ceiling, double start, std::optional<Point> known) {
    TargetPass pass = Pass(start, ceiling);
    if (Hit(pass.lufs))
      return pass;
    std::optional<Point> below, above; // the bracket: quieter and louder than the target
    Point last{pass.gainDb, pass.lufs};
    std::optional<Point> previous;
    if (known && known->gain != last.gain) {
      (known->lufs < mGoal.lufs ? below : above) = *known;
      previous = known;
    }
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
