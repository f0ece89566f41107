#pragma once

#include <string>

namespace kest_ui {

// The texts of the scale selectors, for an index into the level-range table
// or the depth table of the analysis view. The index is always valid.

// "Level -72 to +6"
std::string LevelRangeText(int index);

// "Depth 0 to 6 dB"
struct DepthText {
  std::string operator()(int index) const;
};

// "Change +/-6 dB"
struct ChangeText {
  std::string operator()(int index) const;
};

} // namespace kest_ui
