// An opaque unrotated image drawn again at the same placement is copied
// from its stored samples: the pixels must equal those of a fresh filter,
// also where a clip cuts through pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/image.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {
namespace {

ImageHandle Noise(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t s = 7;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(s >> 24);
  }
  return Image::FromStraightRgba(w, h, rgba.data());
}

TEST(ImageSamples, RepeatedDrawsEqualAFreshFilter) {
  const ImageHandle image = Noise(140, 93);
  for (const float scale : {1.f, 1.5f, 0.65f}) {
    SCOPED_TRACE(scale);
    Canvas canvas;
    canvas.DrawImage(image, {0, 0, 112, 71});
    canvas.SetClip({10.3f, 7.6f, 90.2f, 40.5f});
    canvas.DrawImage(image, {0, 0, 112, 71});
    const int w = static_cast<int>(112 * scale + 0.5f), h = static_cast<int>(71 * scale + 0.5f);

    // Each draw alone, in a renderer that never saw the image.
    Pixmap fresh(w, h);
    fresh.Fill({0, 0, 0, 255});
    Canvas whole, clipped;
    whole.DrawImage(image, {0, 0, 112, 71});
    clipped.SetClip({10.3f, 7.6f, 90.2f, 40.5f});
    clipped.DrawImage(image, {0, 0, 112, 71});
    Renderer().Render(whole.List(), fresh, scale);
    Renderer().Render(clipped.List(), fresh, scale);

    // The same list three times in one renderer: the later plays copy.
    Pixmap repeated(w, h);
    Renderer renderer;
    for (int i = 0; i < 3; ++i) {
      repeated.Fill({0, 0, 0, 255});
      renderer.Render(canvas.List(), repeated, scale);
    }
    EXPECT_EQ(std::memcmp(fresh.Data(), repeated.Data(), static_cast<std::size_t>(w) * h * 4), 0);
  }
}

} // namespace
} // namespace iplug::igraphics
