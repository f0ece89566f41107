#pragma once

// --set NAME=VALUE: a parameter found by the name the plug-in reports, and a
// value read by the plug-in's text_to_value, so that "-6", "-6 dB" and "on"
// mean what the plug-in's own texts mean. Applied with a params flush while
// the instance is inactive, before activation, so that processing starts at
// the set values instead of gliding to them.

#include <string>
#include <vector>

#include <clap/clap.h>

namespace kest_host {

class PluginInstance;

struct ParameterSetting {
  clap_id id = CLAP_INVALID_ID;
  void* cookie = nullptr;
  std::string name;
  std::string request;       // the VALUE as given
  double value = 0.0;        // host domain, from text_to_value
  bool outsideRange = false; // the number given lies beyond the plug-in's range texts
  std::string text;          // the plug-in's text for the value it took (after Apply)
};

// [main thread] Throws UsageError for a malformed assignment, an unknown name
// or a value the plug-in cannot read; the message lists the valid names.
std::vector<ParameterSetting> ResolveSettings(const PluginInstance& instance,
                                              const std::vector<std::string>& assignments);

// A numeric parameter read through its texts, in the unit they print ("dB").
struct ParameterReading {
  std::string name;
  double value = 0.0, low = 0.0, high = 0.0;
};

// [main thread] Throws UsageError when the plug-in has no parameter of that
// name or its texts do not start with numbers.
ParameterReading ReadParameter(const PluginInstance& instance, const std::string& name);

// [main thread, inactive] Sends the values and reads back the plug-in's texts.
void ApplySettings(PluginInstance& instance, std::vector<ParameterSetting>& settings);

} // namespace kest_host
