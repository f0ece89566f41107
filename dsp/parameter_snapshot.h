#pragma once

#include <array>

namespace kest {

// The ten parameter values that one block works with, in parameter order
// (the index is also the CLAP parameter id), in real units: dB, dB per second,
// or 0/1 for a switch. A plain value type: copying it is real-time safe.
inline constexpr int kParameterCount = 10;
using ParameterSnapshot = std::array<double, kParameterCount>;

enum ParameterIndex : int {
  kParamInGain = 0,
  kParamKnee = 1,
  kParamOutGain = 2,
  kParamClipThreshold = 3,
  kParamThreshold = 4,
  kParamCeiling = 5,
  kParamRelease = 6,
  kParamClipperEnabled = 7,
  kParamLimiterEnabled = 8,
  kParamConstantGain = 9,
};

// Every parameter's default, in parameter order.
inline constexpr ParameterSnapshot kParameterDefaults = {0.0,  2.0,  0.0, -1.5, -4.5,
                                                         -1.0, 15.0, 1.0, 1.0,  0.0};

} // namespace kest
