/*
 * Keeps the ranges, defaults and labels of the parameters in two compile-time tables and hands
 * them to the plugin framework. The tables are checked against the signal chain's own indices and
 * defaults while compiling, so a mismatch stops the build. DefineParameters can therefore walk
 * both tables with no check at run time.
 */
#include "plugin/parameters.h"

#include <cstddef>
#include <iterator>

#include "dsp/parameter_snapshot.h"
#include "framework/plug/iplug_clap.h"
#include "plugin/kest_config.h"

namespace kest {

namespace {

struct NumericParam {
  EParam index;
  const char* name;
  double defaultValue, minValue, maxValue, step;
  const char* unit;
};

constexpr NumericParam kNumericParams[] = {
    {kInGain, "In Gain", 0.0, -12.0, 18.0, 0.1, "dB"},
    {kKnee, "Knee", 2.0, 0.0, 12.0, 0.1, "dB"},
    {kOutGain, "Out Gain", 0.0, -18.0, 12.0, 0.1, "dB"},
    {kClipThreshold, "Clip Threshold", -1.5, -18.0, 0.0, 0.1, "dB"},
    {kThreshold, "Threshold", -4.5, -24.0, 0.0, 0.1, "dB"},
    {kCeiling, "Ceiling", -1.0, -18.0, 0.0, 0.1, "dB"},
    {kRelease, "Release", 15.0, 1.0, 100.0, 0.5, "dB/s"},
};

struct SwitchParam {
  EParam index;
  const char* name;
  bool defaultValue;
};

constexpr SwitchParam kSwitchParams[] = {
    {kClipperEnabled, "Clipper enabled", true},
    {kLimiterEnabled, "Limiter enabled", true},
    {kConstantGain, "Constant gain", false},
};

// The signal chain reads its values by the dsp layer's indices and falls back
// on its own defaults: both must agree with the table above, entry by entry.
constexpr bool TablesAgreeWithTheSignalChain() {
  if (std::size(kNumericParams) + std::size(kSwitchParams) != static_cast<size_t>(kParameterCount))
    return false;
  // One counter runs through both tables, so the numeric rows must give 0 to 6 and the switches
  // carry on at 7. Swapping two rows fails here even when their defaults are equal.
  int next = 0;
  for (const NumericParam& p : kNumericParams)
    if (p.index != next++ || p.defaultValue != kParameterDefaults[p.index])
      return false;
  // The chain stores its defaults as numbers, so a switch is compared as 1.0 or 0.0.
  for (const SwitchParam& p : kSwitchParams)
    if (p.index != next++ || (p.defaultValue ? 1.0 : 0.0) != kParameterDefaults[p.index])
      return false;
  return true;
}

static_assert(kNumParams == kParameterCount);
constexpr bool Same(EParam plugin, ParameterIndex chain) {
  return static_cast<int>(plugin) == static_cast<int>(chain);
}
// Pairs the two enums by name, which the table check cannot do: In Gain and Out Gain both default
// to 0.0, so swapping them in the chain's enum alone would pass there.
static_assert(Same(kInGain, kParamInGain) && Same(kKnee, kParamKnee) &&
              Same(kOutGain, kParamOutGain) && Same(kClipThreshold, kParamClipThreshold) &&
              Same(kThreshold, kParamThreshold) && Same(kCeiling, kParamCeiling) &&
              Same(kRelease, kParamRelease) && Same(kClipperEnabled, kParamClipperEnabled) &&
              Same(kLimiterEnabled, kParamLimiterEnabled) &&
              Same(kConstantGain, kParamConstantGain));
static_assert(TablesAgreeWithTheSignalChain(),
              "parameter order, count or defaults differ from the signal chain's");

} // namespace

void DefineParameters(iplug::IPlugCLAP& plugin) {
  for (const NumericParam& p : kNumericParams)
    plugin.GetParam(p.index)->InitDouble(p.name, p.defaultValue, p.minValue, p.maxValue, p.step,
                                         p.unit);
  for (const SwitchParam& p : kSwitchParams)
    plugin.GetParam(p.index)->InitBool(p.name, p.defaultValue, "", iplug::IParam::kFlagsNone, "",
                                       "off", "on");
}

} // namespace kest
