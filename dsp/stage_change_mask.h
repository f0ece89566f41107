#pragma once

#include "dsp/parameter_snapshot.h"

namespace kest {

// Which sections a block's parameters touch compared with the previous block's:
// 3 when a clipper-section parameter (In Gain, Knee, Out Gain, Clip Threshold,
// Clipper enabled) differs, else 2 when a limiter-section parameter (Threshold,
// Ceiling, Release, Limiter enabled) differs, else 0. Constant gain is not
// compared; a NaN on either side counts as a difference. Real-time safe.
inline int StageChangeMask(const ParameterSnapshot& previous, const ParameterSnapshot& current) {
  const auto differs = [&](int i) { return !(current[i] == previous[i]); };
  int mask = 0;
  for (int i : {kParamInGain, kParamKnee, kParamOutGain, kParamClipThreshold, kParamClipperEnabled})
    if (differs(i))
      mask = 3;
  for (int i : {kParamThreshold, kParamCeiling, kParamRelease, kParamLimiterEnabled})
    if (differs(i))
      mask |= 2;
  return mask;
}

} // namespace kest
