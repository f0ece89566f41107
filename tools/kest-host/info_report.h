#pragma once

// kest-host info's two renderings of a PluginInfo: aligned text tables for
// people, and JSON for programs.

#include <ostream>

#include "plugin_info.h"

namespace kest_host {

void PrintInfoTable(std::ostream& out, const PluginInfo& info);
void PrintInfoJson(std::ostream& out, const PluginInfo& info);

} // namespace kest_host
