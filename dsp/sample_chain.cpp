#include "dsp/sample_chain.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest {

int32_t SampleChain::RampLength(double rate) {
  const double frames = rate * 0.003;
  if (!(frames >= 2.0))
    return 1; // also catches a NaN rate
  constexpr double kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (frames >= kMax)
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(frames); // the integer part
}

void SampleChain::Prepare(double host_sample_rate) {
  prepared = false;
  sample_rate = host_sample_rate > 1.0 ? host_sample_rate : 1.0;
  limiter_gain = 1.0;
}

void SampleChain::UpdateParameters(const ParameterSnapshot& p) {
  if (prepared) {
    bool changed = false;
    for (int i = 0; i < kParameterCount; ++i) {
      if (!(p[i] == last_parameters[i])) { // a NaN counts as a change
        changed = true;
        break;
      }
    }
    if (!changed)
      return;
  }

  // A level that is not finite would turn every sample into NaN; such a value
  // is taken as the parameter's default instead. The switches need no care:
  // a NaN simply reads as off.
  ParameterSnapshot v = p;
  for (int i = kParamInGain; i <= kParamRelease; ++i) {
    if (!std::isfinite(v[i]))
      v[i] = kParameterDefaults[i];
  }

  const double in_gain = std::pow(10.0, v[kParamInGain] / 20.0);
  const double out_gain = std::pow(10.0, v[kParamOutGain] / 20.0);
  const double clipper_on = p[kParamClipperEnabled] >= 0.5 ? 1.0 : 0.0;
  const double limiter_on = p[kParamLimiterEnabled] >= 0.5 ? 1.0 : 0.0;

  if (prepared) {
    const int32_t length = RampLength(sample_rate);
    input_gain.Retarget(in_gain, length);
    output_gain.Retarget(out_gain, length);
    clipper_mix.Retarget(clipper_on, length);
    limiter_mix.Retarget(limiter_on, length);
  } else {
    input_gain.Snap(in_gain);
    output_gain.Snap(out_gain);
    clipper_mix.Snap(clipper_on);
    limiter_mix.Snap(limiter_on);
  }

  clip_threshold = std::pow(10.0, v[kParamClipThreshold] / 20.0);
  knee_width = v[kParamKnee];
  const double h = v[kParamKnee] * 0.5;
  knee_lower = std::pow(10.0, (v[kParamClipThreshold] - h) / 20.0);
  knee_upper = std::pow(10.0, (h + v[kParamClipThreshold]) / 20.0);
  limiter_threshold = std::pow(10.0, v[kParamThreshold] / 20.0);
  ceiling = std::pow(10.0, v[kParamCeiling] / 20.0);
  release_step = std::pow(10.0, (v[kParamRelease] / sample_rate) / 20.0);
  last_parameters = p;
  prepared = true;
}

} // namespace kest
