#include "ui/scale_formatters.h"

#include <array>

namespace kest_ui {
namespace {

// Bottom and top of each level range, and the depths, in dB, as the
// analysis view scales its plots.
struct LevelRange {
  int bottom, top;
};
constexpr std::array<LevelRange, 5> kLevelRanges{
    {{-12, 3}, {-24, 6}, {-48, 6}, {-72, 6}, {-96, 6}}};
constexpr std::array<int, 6> kDepths{1, 3, 6, 12, 24, 48};

} // namespace

std::string LevelRangeText(int index) {
  const LevelRange& row = kLevelRanges[static_cast<size_t>(index)];
  return "Level " + std::to_string(row.bottom) + " to +" + std::to_string(row.top);
}

std::string DepthText::operator()(int index) const {
  return "Depth 0 to " + std::to_string(kDepths[static_cast<size_t>(index)]) + " dB";
}

std::string ChangeText::operator()(int index) const {
  return "Change +/-" + std::to_string(kDepths[static_cast<size_t>(index)]) + " dB";
}

} // namespace kest_ui
