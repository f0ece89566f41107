// A small scene with every primitive against a stored image. A change in
// the renderer's output beyond rounding shows here; the rendered image is
// written beside the test binary's temporary folder for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/png_codec.h"
#include "framework/graphics/renderer.h"
#include "framework/platform/resources.h"
#include "support/golden_image.h"

namespace iplug::igraphics {
namespace {

// Built from the path of this source file as compiled, so the lookup does not depend on the
// working directory, but the source tree must be there when the test runs.
const std::filesystem::path kGolden =
    std::filesystem::path(__FILE__).parent_path() / "golden" / "graphics_scene.png";

// Red carries the 4-pixel checks while green rises with x and blue with y, so a flipped or wrongly
// turned image changes the scene's pixels.
ImageHandle Checker(int n) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool on = ((x / 4) + (y / 4)) % 2 == 0;
      // Measured from pixel centres: for n = 64, pixel (0, 0) lies about 44.5 from the middle,
      // beyond the radius of 32, and gets alpha 0.
      const bool ring = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) < n / 2.0;
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(on ? 230 : 30), static_cast<std::uint8_t>(x * 255 / n),
                   static_cast<std::uint8_t>(y * 255 / n),
                   static_cast<std::uint8_t>(ring ? 255 : 0)});
    }
  return Image::FromStraightRgba(n, n, rgba.data());
}

void DrawScene(Canvas& c, const ImageHandle& img) {
  constexpr Color ink{233, 229, 217, 255}, amber{247, 178, 66, 255}, sage{163, 194, 169, 255},
      panel{16, 20, 17, 255}, rule{69, 76, 65, 255};
  c.FillRoundRect(panel, {4, 4, 236, 156}, 9);
  c.StrokeRoundRect(rule, {4, 4, 236, 156}, 9, 1);
  c.DrawText("KestFont", 17, ink, "Level -72 to +6", {10, 8, 130, 30});
  c.DrawText("KestFont", 14, amber, "Threshold  /  Ceiling", {120, 8, 232, 30});
  c.StrokeArc(rule, {60, 80}, 30, -135, 135, 5);
  c.StrokeArc(amber, {60, 80}, 30, -135, 84.375f, 5);
  c.Save();
  c.Translate(60, 80);
  c.Rotate(84.375f);
  c.DrawImage(img, {-26, -26, 26, 26});
  c.Restore();
  c.SetClip({110, 40, 230, 120});
  c.BeginPath();
  // The wave runs from x = 105 to 225 and stays within 30 of y = 80, so the clip cuts just its
  // first 5 units, at x = 110.
  for (int i = 0; i <= 120; ++i) {
    const Point p{105.f + i, 80.f + 30.f * std::sin(i * 0.15f) * std::exp(-i * 0.01f)};
    if (i)
      c.LineTo(p);
    else
      c.MoveTo(p);
  }
  c.StrokePath(sage, 1.8f);
  // What follows lies below y = 120 or left of x = 110, outside the clip, and would vanish if it
  // stayed set.
  c.SetClip({0, 0, 0, 0});
  c.DrawLine(rule, {110, 130}, {230, 130}, 1);
  c.FillCircle(amber, {170, 130}, 6);
  c.FillTriangle(Color{0, 0, 0, 255}, {216, 156}, {236, 136}, {236, 156});
  c.DrawText("KestFont", 29, sage, "-23.0", {20, 118, 110, 152});
}

TEST(Golden, SceneMatchesTheStoredImage) {
  Renderer renderer;
  // The name must be the one DrawScene passes to DrawText.
  ASSERT_TRUE(renderer.LoadFont("KestFont", platform::FindEmbeddedResource("Roboto-Regular.ttf")));
  Canvas canvas;
  DrawScene(canvas, Checker(64));
  // The scene fits in 240 x 160 canvas units, which the scale of 1.5 below turns into 360 x 240
  // pixels; change the size and the scale together, along with the stored image.
  Pixmap out(360, 240);
  out.Fill({40, 44, 41, 255});
  renderer.Render(canvas.List(), out, 1.5f);
  kest::test::ExpectMatchesGolden(out, kGolden, kest::test::kStrictGolden);
}

} // namespace
} // namespace iplug::igraphics
