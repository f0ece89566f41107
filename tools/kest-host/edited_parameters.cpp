/*
 * Drains parameter value events from a plug-in's output queue into a map holding the last value
 * per id, then turns that map into readable lines in ascending id order.
 */
#include "edited_parameters.h"

#include "output_param_events.h"
#include "parameter_texts.h"
#include "plugin_instance.h"

namespace kest_host {

void EditedParameters::Take(OutputParamEvents& events) {
  ParamChange change;
  while (events.Pop(change)) {
    if (change.type == CLAP_EVENT_PARAM_VALUE)
      mLastValues[change.paramId] = change.value;
  }
}

std::vector<std::string> EditedParameters::Describe(const PluginInstance& instance) const {
  std::vector<std::string> lines;
  const clap_plugin_params* params = instance.Params();
  for (const auto& [id, value] : mLastValues) {
    // CLAP lists parameters by index, so the id is searched for; an id not found keeps the
    // fallback, such as "parameter 7".
    std::string name = "parameter " + std::to_string(id);
    if (params) {
      const uint32_t count = params->count(instance.Plugin());
      for (uint32_t i = 0; i < count; ++i) {
        clap_param_info info{};
        if (params->get_info(instance.Plugin(), i, &info) && info.id == id) {
          name = info.name;
          break;
        }
      }
    }
    lines.push_back(name + " = " + ValueText(instance, id, value));
  }
  return lines;
}

} // namespace kest_host
