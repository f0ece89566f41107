#pragma once

#include <cstdint>

namespace kest {

// The analysis view's choices as the editor's buttons and selectors edit
// them; they live in the instance, so they survive closing the editor.
struct ViewChoices {
  std::int32_t view = 2; // 0 Levels, 1 Reduction, 2 Spectrum
  std::int32_t pair = 0; // 0 input against post-clip, 1 post-clip against output
  bool hold = false;
  bool atPeak = false;
  std::int32_t levelsScale = 0;
  std::int32_t depthScale = 2;
  std::int32_t spectrumScale = 3;
  std::int32_t changeScale = 2;
};

} // namespace kest
