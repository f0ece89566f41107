#include "ui/scale_formatters.h"

#include "analysis/analysis_view_state.h"

namespace kest_ui {

// The tables hold whole decibels; they print as plain integers.
std::string LevelRangeText(int index) {
  const kest::LevelRange& row = kest::LevelRangeAt(index);
  return "Level " + std::to_string(static_cast<int>(row.bottom)) + " to +" +
         std::to_string(static_cast<int>(row.top));
}

std::string DepthText::operator()(int index) const {
  return "Depth 0 to " + std::to_string(static_cast<int>(kest::DepthAt(index))) + " dB";
}

std::string ChangeText::operator()(int index) const {
  return "Change +/-" + std::to_string(static_cast<int>(kest::DepthAt(index))) + " dB";
}

} // namespace kest_ui
