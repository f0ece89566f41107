#pragma once

// Numbers in the summaries: a fixed number of decimals and a unit, "-inf"
// for the level of silence.

#include <cmath>
#include <cstdio>
#include <string>

namespace kest_host {

inline std::string FixedText(double value, int decimals, const char* unit, bool sign = false) {
  if (std::isinf(value) && value < 0)
    return std::string("-inf ") + unit;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, sign ? "%+.*f %s" : "%.*f %s", decimals, value, unit);
  return buffer;
}

} // namespace kest_host
