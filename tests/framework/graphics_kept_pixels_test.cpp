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
  Pixmap made(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = made.Row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(10 * y + x + 1);
      p[1] = 7;
      p[2] = 9;
      p[3] = 255;
    }
  auto kept = std::make_shared<const KeptPixels>(made);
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

// Rows that repeat are stored once and read back in their places, from a
// rectangle of a larger picture.
TEST(KeptPixels, RepeatedRowsAreStoredOnceAndReadBackInPlace) {
  Pixmap picture(6, 7);
  // Rows 1 to 6 show the patterns A, B, A, A, C, B in columns 1 to 4 (C is
  // A but for its last pixel); columns 0 and 5, outside, differ in every row.
  const int pattern[6] = {0, 1, 0, 0, 2, 1};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 6; ++x) {
      std::uint8_t* p = picture.Row(y) + 4 * x;
      const int k = y >= 1 ? pattern[y - 1] : 9;
      p[0] = static_cast<std::uint8_t>(k == 2 && x == 4 ? 200 : 40 * k + x);
      p[1] = static_cast<std::uint8_t>(x == 0 || x == 5 ? y : 3);
      p[2] = 5;
      p[3] = 255;
    }
  const KeptPixels kept(picture, 1, 1, 4, 6);
  EXPECT_EQ(kept.Width(), 4);
  EXPECT_EQ(kept.Height(), 6);
  EXPECT_EQ(kept.StoredRows(), 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(kept.Pixel(x, y)[ch], picture.Pixel(x + 1, y + 1)[ch]) << x << ", " << y;
  EXPECT_EQ(KeptPixels(picture, 0, 0, 0, 3).Height(), 0);
}

} // namespace
} // namespace iplug::igraphics
