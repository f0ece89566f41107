/*
 * Fits the editor's fixed shape into a requested window: the smaller of the width and height
 * ratios, limited to the allowed range, becomes the scale, and the size is rebuilt from it.
 */
#include "plugin/editor_sizing.h"

#include <algorithm>
#include <cmath>

#include "plugin/kest_config.h"

namespace kest {

float FitEditorScale(float screenScale, uint32_t width, uint32_t height) {
  const float fw = static_cast<float>(width) / (static_cast<float>(kEditorWidth) * screenScale);
  const float fh = static_cast<float>(height) / (static_cast<float>(kEditorHeight) * screenScale);
  float f = std::min(fw, fh);
  if (f < kMinEditorScale)
    f = kMinEditorScale;
  if (f > kMaxEditorScale)
    f = kMaxEditorScale;
  return f;
}

// At screen scale 1, 2000 x 710 gives ratios 1.79 and 1, so it becomes 1120 x 710.
void AdjustEditorSize(float screenScale, uint32_t& width, uint32_t& height) {
  const float f = FitEditorScale(screenScale, width, height);
  width = static_cast<uint32_t>(std::round(static_cast<float>(kEditorWidth) * screenScale * f));
  height = static_cast<uint32_t>(std::round(static_cast<float>(kEditorHeight) * screenScale * f));
}

} // namespace kest
