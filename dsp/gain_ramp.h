#pragma once

#include <cstdint>

namespace kest {

// One smoothed quantity of the sample chain: a linear ramp from where it
// stands towards its target over a whole number of frames. Every operation is
// real-time safe (no allocation, no locks).
struct GainRamp {
  double current = 0.0;  // the value the frame step uses
  double target = 0.0;   // where the ramp is heading
  double step = 0.0;     // added to current per frame while the ramp runs
  int32_t remaining = 0; // frames left; 0 when idle

  // Once per frame, before the frame reads current. The last frame of a ramp
  // lands on the target exactly instead of on the sum of the steps.
  void Advance() {
    if (remaining <= 0)
      return;
    --remaining;
    if (remaining == 0)
      current = target;
    else
      current += step;
  }

  // Jump to a value with no smoothing.
  void Snap(double value) {
    current = value;
    target = value;
    remaining = 0;
  }

  // Head for new_target over `length` frames (length >= 1), starting from
  // current. A target that did not change leaves the ramp alone, idle or
  // running; a NaN never compares equal, so it always restarts.
  void Retarget(double new_target, int32_t length) {
    if (new_target == target)
      return;
    target = new_target;
    step = (new_target - current) / length;
    remaining = length;
  }
};

} // namespace kest
