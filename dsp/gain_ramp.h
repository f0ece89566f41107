#pragma once

#include <cstdint>

namespace kest {

// One smoothed quantity of the sample chain: a linear ramp from where it
// stands towards its target over a whole number of frames. Every operation is
// real-time safe (no allocation, no locks).
struct GainRamp {
  double mCurrent = 0.0;  // the value the frame step uses
  double mTarget = 0.0;   // where the ramp is heading
  double mStep = 0.0;     // added to current per frame while the ramp runs
  int32_t mRemaining = 0; // frames left; 0 when idle

  // Once per frame, before the frame reads current. The last frame of a ramp
  // lands on the target exactly instead of on the sum of the steps.
  void Advance() {
    if (mRemaining <= 0)
      return;
    --mRemaining;
    if (mRemaining == 0)
      mCurrent = mTarget;
    else
      mCurrent += mStep;
  }

  // Jump to a value with no smoothing.
  void Snap(double value) {
    mCurrent = value;
    mTarget = value;
    mRemaining = 0;
  }

  // Head for new_target over `length` frames (length >= 1), starting from
  // current. A target that did not change leaves the ramp alone, idle or
  // running; a NaN never compares equal, so it always restarts.
  void Retarget(double new_target, int32_t length) {
    if (new_target == mTarget)
      return;
    mTarget = new_target;
    mStep = (new_target - mCurrent) / length;
    mRemaining = length;
  }
};

} // namespace kest
