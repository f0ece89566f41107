#pragma once

namespace iplug {
class IPlugCLAP;
}

namespace kest {

// The index of a parameter is also its CLAP identifier.
enum EParam : int {
  kInGain = 0,
  kKnee,
  kOutGain,
  kClipThreshold,
  kThreshold,
  kCeiling,
  kRelease,
  kClipperEnabled,
  kLimiterEnabled,
  kConstantGain,
};

// Defines the ten parameters in index order, each at its default.
void DefineParameters(iplug::IPlugCLAP& plugin);

} // namespace kest
