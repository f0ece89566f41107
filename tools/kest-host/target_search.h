#pragma once

// The search behind render --target-lufs: the In Gain that gives the target
// loudness, and with a true-peak limit the Ceiling that keeps the true peak
// under it. The loudness rises with the In Gain, so the gain is found by a
// bracketing secant that falls back to halving the bracket when the secant
// stalls. The Ceiling scales what the limiter lets through, so every pass,
// whatever its Ceiling, shows the loudness its gain gives at any Ceiling and
// how far its true peak stands over that loudness; under a limit the search
// looks for the least drive (the least clipping) whose peak over the
// loudness fits, at the Ceiling that meets the loudness with it. Rendering
// and measuring are the caller's: the search only asks for passes.

#include <functional>
#include <optional>
#include <vector>

namespace kest_host {

struct TargetPass {
  double gainDb = 0.0, ceilingDb = 0.0;
  double lufs = 0.0;
  double truePeakDbtp = 0.0;
};

struct TargetGoal {
  double lufs = -14.0;
  std::optional<double> maxTruePeakDbtp;
  double gainLow = -12.0, gainHigh = 18.0;      // the In Gain's range, dB
  double ceilingLow = -18.0, ceilingHigh = 0.0; // the Ceiling's range, dB
  double startGainDb = 0.0, startCeilingDb = -1.0;
};

// Within this of the target a pass counts as reached; the search aims at
// half of it, so the file written keeps a margin for its own rounding.
constexpr double kTargetTolerance = 0.1;

struct TargetResult {
  bool reached = false;
  TargetPass chosen; // the pass that met the goal, else the closest one
  std::vector<TargetPass> passes;
};

// render: renders IN with these settings and returns its loudness (the
// caller keeps that render); truePeak: the true peak of the last render.
TargetResult SearchTarget(const TargetGoal& goal,
                          const std::function<double(double gainDb, double ceilingDb)>& render,
                          const std::function<double()>& truePeak,
                          const std::function<void(const TargetPass&)>& passDone);

} // namespace kest_host
