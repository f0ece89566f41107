#pragma once

#include <cstddef>

namespace kest_ui {

// The texts of the scale selectors, for an index into the level-range table
// or the depth table of the analysis view. The index is always valid. Each
// writes into the caller's buffer, so a draw formats without allocating.
using OptionFormatter = void (*)(int index, char* out, std::size_t size);

// "Level -72 to +6"
void LevelRangeText(int index, char* out, std::size_t size);

// "Depth 0 to 6 dB"
void DepthText(int index, char* out, std::size_t size);

// "Change +/-6 dB"
void ChangeText(int index, char* out, std::size_t size);

} // namespace kest_ui
