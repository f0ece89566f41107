/*
 * Runs the render command: fills in the module path, renders with or without a loudness target,
 * and prints the outcome.
 */
#include <iostream>

#include "clap_module.h"
#include "commands.h"
#include "render_summary.h"
#include "target_render.h"

namespace kest_host {

int RunRender(const CommandLine& line) {
  RenderRequest request = line.render;
  request.modulePath = line.modulePath.empty() ? DefaultModulePath() : line.modulePath;
  const RenderReport report =
      request.targetLufs ? RunTargetRender(request, std::cout) : RunRender(request);
  // Warnings go to standard error, keeping them apart from the summary on standard output.
  for (const ParameterSetting& setting : report.settings)
    if (setting.outsideRange)
      std::cerr << "kest-host: " << setting.name << " = " << setting.request
                << " is outside the parameter's range; the plug-in uses " << setting.text << '\n';
  PrintRenderSummary(std::cout, report);
  return 0;
}

} // namespace kest_host
