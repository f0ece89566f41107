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
  mPrepared = false;
  mSampleRate = host_sample_rate > 1.0 ? host_sample_rate : 1.0;
  mLimiterGain = 1.0;
}

void SampleChain::UpdateParameters(const ParameterSnapshot& p) {
  if (mPrepared) {
    bool changed = false;
    for (int i = 0; i < kParameterCount; ++i) {
      if (!(p[i] == mLastParameters[i])) { // a NaN counts as a change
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

  if (mPrepared) {
    const int32_t length = RampLength(mSampleRate);
    mInputGain.Retarget(in_gain, length);
    mOutputGain.Retarget(out_gain, length);
    mClipperMix.Retarget(clipper_on, length);
    mLimiterMix.Retarget(limiter_on, length);
  } else {
    mInputGain.Snap(in_gain);
    mOutputGain.Snap(out_gain);
    mClipperMix.Snap(clipper_on);
    mLimiterMix.Snap(limiter_on);
  }

  mClipThreshold = std::pow(10.0, v[kParamClipThreshold] / 20.0);
  mKneeWidth = v[kParamKnee];
  const double h = v[kParamKnee] * 0.5;
  mKneeLower = std::pow(10.0, (v[kParamClipThreshold] - h) / 20.0);
  mKneeUpper = std::pow(10.0, (h + v[kParamClipThreshold]) / 20.0);
  mLimiterThreshold = std::pow(10.0, v[kParamThreshold] / 20.0);
  mCeiling = std::pow(10.0, v[kParamCeiling] / 20.0);
  mReleaseStep = std::pow(10.0, (v[kParamRelease] / mSampleRate) / 20.0);
  mLastParameters = p;
  mPrepared = true;
}

} // namespace kest
