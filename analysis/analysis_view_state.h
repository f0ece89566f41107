#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kest {

// Vertical range of a level plot.
struct LevelRange {
  double bottom;   // dB
  double top;      // dB
  double gridStep; // dB
};

// Rows chosen by the Levels view's and the Spectrum view's scale selectors.
inline constexpr std::array<LevelRange, 5> kLevelRanges{{
    {-12.0, 3.0, 3.0},
    {-24.0, 6.0, 6.0},
    {-48.0, 6.0, 12.0},
    {-72.0, 6.0, 24.0},
    {-96.0, 6.0, 24.0},
}};

// dB. In the Reduction view the depth at the bottom of the plot; in the
// Spectrum view's change plot the change at the top (and, negated, the bottom).
inline constexpr std::array<double, 6> kDepths{1.0, 3.0, 6.0, 12.0, 24.0, 48.0};

// Table rows for a stored index; an index out of range takes the nearest row.
inline constexpr const LevelRange& LevelRangeAt(int32_t index) {
  return kLevelRanges[static_cast<std::size_t>(
      std::clamp<int32_t>(index, 0, static_cast<int32_t>(kLevelRanges.size()) - 1))];
}
inline constexpr double DepthAt(int32_t index) {
  return kDepths[static_cast<std::size_t>(
      std::clamp<int32_t>(index, 0, static_cast<int32_t>(kDepths.size()) - 1))];
}

inline constexpr int32_t kLevelsView = 0;
inline constexpr int32_t kReductionView = 1;
inline constexpr int32_t kSpectrumView = 2;

// A spectrum position that no window ends at.
inline constexpr uint64_t kNoPosition = UINT64_MAX;

// The user's choices for the analysis display and what the spectra were last
// computed from. Lives as long as the plug-in instance, not in its saved state.
struct AnalysisViewState {
  bool hold = false;         // show the held analysis state instead of the live one
  bool atPeak = false;       // the change plot looks for a recent peak
  int32_t levelsScale = 0;   // row of kLevelRanges for the Levels view
  int32_t depthScale = 2;    // index into kDepths for the Reduction view
  int32_t spectrumScale = 3; // row of kLevelRanges for the Spectrum view
  int32_t changeScale = 2;   // index into kDepths for the change plot
  int32_t view = kSpectrumView;
  int32_t pair = 0; // 0 input against post-clip, 1 post-clip against output
  uint64_t liveSpectrumPosition = kNoPosition;
  uint64_t peakSpectrumPosition = kNoPosition;
  uint64_t seenRestartCount = kNoPosition;
  bool showingPeak = false; // the at-peak spectrum is the one to show
};

} // namespace kest
