#include "framework/editor/editor_size.h"

#include <cmath>

namespace iplug::igraphics {

float EditorSizeRule::Fit(PixelSize size, float screenScale) const {
  const float fw = static_cast<float>(size.width) / (static_cast<float>(width) * screenScale);
  const float fh = static_cast<float>(size.height) / (static_cast<float>(height) * screenScale);
  float f = std::fmin(fw, fh);
  if (!(f >= minScale)) // NaN too
    f = minScale;
  if (f > maxScale)
    f = maxScale;
  return f;
}

PixelSize EditorSizeRule::Pixels(float drawScale, float screenScale) const {
  // Whole logical pixels first: at a whole screen scale every size is then
  // a multiple of it, which a host that lays out in logical pixels (most
  // toolkits at 200 %) can give exactly.
  const auto side = [&](int logical) {
    const float pixels =
        std::round(screenScale * std::round(static_cast<float>(logical) * drawScale));
    return pixels >= 1.f ? static_cast<std::uint32_t>(pixels) : 1u;
  };
  return {side(width), side(height)};
}

PixelSize EditorSizeRule::Settle(PixelSize size, float screenScale) const {
  // Rounding each side on its own may give a size whose smaller ratio lies
  // on the other side of a pixel: fitting it again then loses that pixel.
  // A few more fits land on a size that gives itself back (at most five for
  // every size up to 8000 pixels at screen scales from 0.5 to 4, odd ones
  // like 1.1 included); the limit only guards.
  PixelSize settled = Pixels(Fit(size, screenScale), screenScale);
  for (int i = 0; i < 16; ++i) {
    const PixelSize again = Pixels(Fit(settled, screenScale), screenScale);
    if (again == settled)
      break;
    settled = again;
  }
  return settled;
}

} // namespace iplug::igraphics
