/*
 * Turns a table row into a short label; snprintf cuts it to the caller's size and ends it with a
 * null.
 */
#include "ui/scale_formatters.h"

#include <cstdio>

#include "analysis/analysis_view_state.h"

namespace kest_ui {

// The tables hold whole decibels; they print as plain integers.
void LevelRangeText(int index, char* out, std::size_t size) {
  const kest::LevelRange& row = kest::LevelRangeAt(index);
  // The plus sign is part of the format, so it suits a top of zero or more.
  std::snprintf(out, size, "Level %d to +%d", static_cast<int>(row.bottom),
                static_cast<int>(row.top));
}

void DepthText(int index, char* out, std::size_t size) {
  std::snprintf(out, size, "Depth 0 to %d dB", static_cast<int>(kest::DepthAt(index)));
}

void ChangeText(int index, char* out, std::size_t size) {
  std::snprintf(out, size, "Change +/-%d dB", static_cast<int>(kest::DepthAt(index)));
}

} // namespace kest_ui
