#include "plugin/parameters.h"

#include "framework/plug/iplug_clap.h"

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
