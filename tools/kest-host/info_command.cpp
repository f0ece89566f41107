/*
 * Gathers a plug-in's description of itself from a short-lived instance and prints it as JSON or
 * as tables.
 */
#include <iostream>

#include "clap_module.h"
#include "commands.h"
#include "host_record.h"
#include "info_report.h"
#include "plugin_info.h"
#include "plugin_instance.h"

namespace kest_host {

int RunInfo(const CommandLine& line) {
  ClapModule module(line.modulePath.empty() ? DefaultModulePath() : line.modulePath);
  HostRecord host;
  PluginInfo info;
  {
    // Destroyed at the end of this block, so the printing below draws on info alone.
    PluginInstance instance(module, host);
    info = GatherPluginInfo(module, instance);
  }
  if (line.json)
    PrintInfoJson(std::cout, info);
  else
    PrintInfoTable(std::cout, info);
  return 0;
}

} // namespace kest_host
