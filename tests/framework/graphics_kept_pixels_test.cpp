// Device pixels kept from an earlier rendering and drawn again: copied as
// they are where both clips hold a pixel's centre, at the scale they were
// made at only.
#include <gtest/gtest.h>

#include <memory>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {
namespace {

TEST(KeptPixels, CopiedWhereTheClipsHoldThemAtTheirScaleOnly) {
  // 4 x 3 pixels, each its own value, placed at device pixel (3, 2).
  auto kept = std::make_shared<Pixmap>(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = kept->Row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(10 * y + x + 1);
      p[1] = 7;
      p[2] = 9;
      p[3] = 255;
    }
  struct Case {
    const char* name;
    float scale;    // of the rendering; the pixels were made at 2
    Rect clip;      // canvas units; empty: none
    ClipBox outer;  // device pixels
    int l, t, r, b; // the device pixels expected copied
  };
  const Case cases[] = {
      {"whole", 2.f, {}, {0, 0, 10, 8}, 3, 2, 7, 5},
      {"canvas clip", 2.f, {2.f, 1.5f, 3.f, 4.f}, {0, 0, 10, 8}, 4, 3, 6, 5},
      {"outer clip past a centre", 2.f, {}, {0, 0, 5.6f, 10}, 3, 2, 6, 5},
      {"outer clip short of a centre", 2.f, {}, {3.4f, 2.6f, 10, 8}, 3, 3, 7, 5},
      {"another scale", 1.f, {}, {0, 0, 10, 8}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.SetClip(c.clip);
    canvas.DrawPixels(kept, 3, 2, 2.f);
    Pixmap target(10, 8);
    Renderer renderer;
    renderer.Render(canvas.List(), target, c.scale, c.outer, 0, canvas.List().Size());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool copied = x >= c.l && x < c.r && y >= c.t && y < c.b;
        const std::uint8_t* p = target.Pixel(x, y);
        const std::uint8_t expected = copied ? kept->Pixel(x - 3, y - 2)[0] : 0;
        EXPECT_EQ(p[0], expected) << x << ", " << y;
        EXPECT_EQ(p[3], copied ? 255 : 0) << x << ", " << y;
      }
  }
}

} // namespace
} // namespace iplug::igraphics
