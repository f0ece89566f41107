#pragma once

// What the user changed in the plug-in's editor during a session, as a DAW
// learns it: from the parameter value events the plug-in sends out, the last
// value of each parameter kept.

#include <map>
#include <string>
#include <vector>

#include <clap/clap.h>

namespace kest_host {

class OutputParamEvents;
class PluginInstance;

class EditedParameters {
public:
  // [main thread] Takes every change waiting in events.
  void Take(OutputParamEvents& events);

  // "Out Gain = -6.0 dB", in the plug-in's own names and texts, by id.
  std::vector<std::string> Describe(const PluginInstance& instance) const;

private:
  std::map<clap_id, double> mLastValues;
};

} // namespace kest_host
