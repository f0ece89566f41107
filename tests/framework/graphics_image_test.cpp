// Images drawn into rectangles: bilinear, stretched, rotated.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/png_codec.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {
namespace {

// A w x h image of distinct opaque colours.
ImageHandle Pattern(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(20 * x + 3), static_cast<std::uint8_t>(30 * y + 7),
                   static_cast<std::uint8_t>((x * 7 + y * 13) % 251), 255});
  return Image::FromStraightRgba(w, h, rgba.data());
}

std::uint32_t Word(const Pixmap& p, int x, int y) {
  const std::uint8_t* q = p.Pixel(x, y);
  return q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
}

TEST(Images, UnscaledDrawIsAnExactCopy) {
  const ImageHandle img = Pattern(8, 6);
  Canvas c;
  c.DrawImage(img, {2, 3, 10, 9});
  Pixmap out(12, 12);
  Renderer().Render(c.List(), out, 1.f);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(Word(out, x + 2, y + 3), img->Row(y)[x]) << x << "," << y;
  EXPECT_EQ(Word(out, 1, 3), 0u);
  EXPECT_EQ(Word(out, 10, 3), 0u);
}

// A quarter turn moves every pixel to its rotated place, unfiltered.
TEST(Images, QuarterTurnsArePixelExact) {
  const ImageHandle img = Pattern(8, 8);
  for (const int turns : {1, 2, 3, -1}) {
    Canvas c;
    c.Translate(10, 10);
    c.Rotate(90.f * turns);
    c.DrawImage(img, {-4, -4, 4, 4});
    Pixmap out(20, 20);
    Renderer().Render(c.List(), out, 1.f);
    const int k = ((turns % 4) + 4) % 4;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Source pixel (x, y) turned clockwise k times about the centre.
        int dx = x, dy = y;
        for (int i = 0; i < k; ++i) {
          const int t = dx;
          dx = 7 - dy;
          dy = t;
        }
        ASSERT_EQ(Word(out, 6 + dx, 6 + dy), img->Row(y)[x])
            << "turns " << turns << " at " << x << "," << y;
      }
  }
}

TEST(Images, StretchingInterpolatesBilinearly) {
  // Two texels, black and white: doubled in width, the inner pixels lie a
  // quarter of the way between them.
  const std::uint8_t rgba[] = {0, 0, 0, 255, 200, 100, 40, 255};
  const ImageHandle img = Image::FromStraightRgba(2, 1, rgba);
  Canvas c;
  c.DrawImage(img, {0, 0, 4, 1});
  Pixmap out(4, 1);
  Renderer().Render(c.List(), out, 1.f);
  EXPECT_EQ(out.Pixel(0, 0)[0], 0);
  EXPECT_NEAR(out.Pixel(1, 0)[0], 50, 1);
  EXPECT_NEAR(out.Pixel(2, 0)[0], 150, 1);
  EXPECT_NEAR(out.Pixel(2, 0)[1], 75, 1);
  EXPECT_EQ(out.Pixel(3, 0)[0], 200);
  EXPECT_EQ(out.Pixel(3, 0)[3], 255);
}

TEST(Images, TransparentPartsLeaveTheBackground) {
  const std::uint8_t rgba[] = {255, 0, 0, 0, 255, 255, 255, 128};
  const ImageHandle img = Image::FromStraightRgba(2, 1, rgba);
  EXPECT_FALSE(img->Opaque());
  Canvas c;
  c.DrawImage(img, {0, 0, 2, 1});
  Pixmap out(2, 1);
  out.Fill({0, 0, 255, 255});
  Renderer().Render(c.List(), out, 1.f);
  EXPECT_EQ(Word(out, 0, 0), 0xFFFF0000u);
  EXPECT_NEAR(out.Pixel(1, 0)[0], 128, 1);
  EXPECT_NEAR(out.Pixel(1, 0)[2], 255, 1);
}

TEST(Images, DrawnMuchSmallerAveragesInsteadOfSkippingTexels) {
  // Alternate white and black columns, drawn at a quarter of the size (also
  // turned): bilinear alone would pick whole columns; the halved copies
  // give the mean.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t v = x % 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  const ImageHandle img = Image::FromStraightRgba(64, 64, rgba.data());
  EXPECT_EQ(img->LevelCount(), 7); // 64, 32, ..., 1
  for (const float turn : {0.f, 30.f}) {
    Canvas c;
    c.Translate(16, 16);
    c.Rotate(turn);
    c.DrawImage(img, {-8, -8, 8, 8});
    Pixmap out(32, 32);
    Renderer().Render(c.List(), out, 1.f);
    for (int y = 12; y < 20; ++y)
      for (int x = 12; x < 20; ++x)
        ASSERT_NEAR(out.Pixel(x, y)[0], 128, 2) << turn << " at " << x << "," << y;
  }
}

TEST(Png, RoundTripKeepsStraightColours) {
  Pixmap p(3, 2);
  p.Fill({10, 20, 30, 255});
  std::uint8_t* q = p.Row(1) + 4;
  q[0] = 64, q[1] = 32, q[2] = 0, q[3] = 128; // premultiplied (128, 64, 0) at half alpha
  const std::vector<std::uint8_t> png = EncodePng(p);
  ASSERT_FALSE(png.empty());
  const ImageHandle back = DecodePng(png);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Width(), 3);
  ASSERT_EQ(back->Height(), 2);
  EXPECT_EQ(back->Row(0)[0], 0xFF1E140Au);
  const std::uint32_t half = back->Row(1)[1];
  EXPECT_NEAR(static_cast<int>(half & 255), 64, 1);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 255), 32, 1);
  EXPECT_EQ(half >> 24, 128u);
}

TEST(Png, GarbageDecodesToNothing) {
  const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(DecodePng(junk));
  EXPECT_FALSE(DecodePng({}));
}

} // namespace
} // namespace iplug::igraphics
