/*
 * Turns parameter values into text, preferring the plug-in's own wording over a bare number.
 */
#include "parameter_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin_instance.h"

namespace kest_host {

std::string ValueText(const PluginInstance& instance, clap_id id, double value) {
  const clap_plugin_params* params = instance.Params();
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  if (params && params->value_to_text(instance.Plugin(), id, value, buffer, sizeof buffer)) {
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
  }
  return NumberText(value);
}

std::string NumberText(double value) {
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // Shortest of the usual precisions that reads back exactly.
  for (int precision = 6; precision <= 17; ++precision) {
    // %g drops trailing zeros, so 0.8125 reads back exactly at precision 6 and stays "0.8125"; 0.1
    // + 0.2 needs all 17 digits, which are enough for every finite double.
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value)
      break;
  }
  return buffer;
}

} // namespace kest_host
