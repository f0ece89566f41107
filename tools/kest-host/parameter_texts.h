#pragma once

// The plug-in's own texts for parameter values, through clap.params.

#include <string>

#include <clap/clap.h>

namespace kest_host {

class PluginInstance;

// value_to_text of a value in the host's domain; when the plug-in gives no
// text, the number itself.
std::string ValueText(const PluginInstance& instance, clap_id id, double value);

// A plain decimal rendering of a host-domain number: "0.8125", "1", "nan".
std::string NumberText(double value);

} // namespace kest_host
