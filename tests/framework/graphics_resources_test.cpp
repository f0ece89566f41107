// The generated images and the font, embedded in the program and found by
// file name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>

#include "framework/graphics/png_codec.h"
#include "framework/platform/headless/headless_canvas.h"
#include "framework/platform/resources.h"

namespace iplug::igraphics {
namespace {

using platform::FindEmbeddedResource;

// Bit depth and colour type from the PNG header.
std::pair<int, int> PngFormat(std::span<const std::uint8_t> png) {
  // The 8-byte signature, the chunk's length and type, and the width and height take 24 bytes, so
  // depth and colour type are bytes 24 and 25. Shorter data gives {0, 0}, which matches no
  // expected format.
  if (png.size() < 26)
    return {0, 0};
  return {png[24], png[25]};
}

// Red is in the low byte of the word. The weights add up to 1, so the result runs from 0 to 255;
// alpha is ignored.
double Luminance(std::uint32_t w) {
  return 0.2126 * (w & 255) + 0.7152 * ((w >> 8) & 255) + 0.0722 * ((w >> 16) & 255);
}

TEST(Resources, FoundByFileNameInAnyCase) {
  EXPECT_FALSE(FindEmbeddedResource("kest-v2-panel.png").empty());
  // Comparing the pointers shows that both spellings reach the same embedded bytes, not merely
  // equal ones.
  EXPECT_EQ(FindEmbeddedResource("KEST-V2-KNOB.PNG").data(),
            FindEmbeddedResource("kest-v2-knob.png").data());
  // The extension is part of the name, and a name that is not found gives an empty span.
  EXPECT_TRUE(FindEmbeddedResource("kest-v2-panel").empty());
  EXPECT_TRUE(FindEmbeddedResource("").empty());
}

TEST(Resources, PanelIsAnOpaqueDarkPlateWithLighterEdges) {
  const auto png = FindEmbeddedResource("kest-v2-panel.png");
  EXPECT_EQ(PngFormat(png), std::make_pair(8, 2)); // 8-bit RGB, no alpha
  const ImageHandle panel = DecodePng(png);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->Width(), 1400);
  EXPECT_EQ(panel->Height(), 934);
  EXPECT_TRUE(panel->Opaque());
  double centre = 0, edge = 0, corner = 0;
  int nc = 0, ne = 0, nk = 0;
  for (int y = 0; y < 934; ++y)
    for (int x = 0; x < 1400; ++x) {
      const double l = Luminance(panel->Row(y)[x]);
      // The three samples do not overlap: the middle of the plate, a strip of 8 rows along the
      // top, and the top left corner of 24 x 24 pixels.
      if (x > 300 && x < 1100 && y > 200 && y < 734)
        centre += l, ++nc;
      if (y < 8 && x > 200 && x < 1200)
        edge += l, ++ne;
      if (x < 24 && y < 24)
        corner += l, ++nk;
    }
  centre /= nc;
  edge /= ne;
  corner /= nk;
  EXPECT_LT(centre, 70); // dark metal
  EXPECT_GT(centre, 20);
  // Measured against the centre's own mean, so these hold for a somewhat darker or lighter plate
  // within the range above.
  EXPECT_GT(edge, centre + 8); // worn lighter at the edges
  EXPECT_GT(corner, centre + 15);
}

TEST(Resources, KnobIsRoundBlackWithALightIndexLineUp) {
  const auto png = FindEmbeddedResource("kest-v2-knob.png");
  EXPECT_EQ(PngFormat(png), std::make_pair(8, 6)); // 8-bit RGBA
  const ImageHandle knob = DecodePng(png);
  ASSERT_TRUE(knob);
  // The size checks are fatal because the lookups below use fixed coordinates up to 319.
  ASSERT_EQ(knob->Width(), 320);
  ASSERT_EQ(knob->Height(), 320);
  const auto at = [&](int x, int y) { return knob->Row(y)[x]; };
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 319}, {319, 319}, {160, 1}, {1, 160}})
    EXPECT_EQ(at(x, y) >> 24, 0u) << x << "," << y; // transparent outside
  EXPECT_EQ(at(160, 160) >> 24, 255u);
  EXPECT_LT(Luminance(at(160, 160)), 40);       // black face
  // Rows count downward, so 160 - 90 is above the centre. The dark points below and to the right
  // make an image that is upside down or turned by a quarter fail.
  EXPECT_GT(Luminance(at(160, 160 - 90)), 200); // the index line, above the centre
  EXPECT_LT(Luminance(at(160, 160 + 90)), 40);  // and only there
  EXPECT_LT(Luminance(at(160 + 90, 160)), 40);
}

TEST(Resources, FontIsRobotoRegular) {
  const auto ttf = FindEmbeddedResource("Roboto-Regular.ttf");
  ASSERT_GT(ttf.size(), 100000u);
  // A TrueType file opens with the version bytes 0, 1, 0, 0; the first two are checked here.
  EXPECT_EQ(ttf[0], 0);
  EXPECT_EQ(ttf[1], 1); // TrueType outlines
  EXPECT_TRUE(Font::FromBytes(ttf));
}

TEST(Headless, RendersAtTheScaleAndWritesAPng) {
  // Size in canvas units, then the scale: 1120 x 710 at 1.5 gives the 1680 x 1065 pixels checked
  // below.
  platform::HeadlessCanvas canvas(1120, 710, 1.5f);
  ASSERT_TRUE(canvas.LoadFontResource("KestFont", "Roboto-Regular.ttf"));
  const ImageHandle panel = DecodePng(FindEmbeddedResource("kest-v2-panel.png"));
  canvas.Canvas().DrawImage(panel, {0, 0, 1120, 710});
  canvas.Canvas().DrawText("KestFont", 36, {233, 229, 217, 255}, "K E S T", {24, 8, 210, 64});
  const Pixmap& px = canvas.Render();
  EXPECT_EQ(px.Width(), 1680);
  EXPECT_EQ(px.Height(), 1065);
  // The stretched background fills the canvas exactly.
  EXPECT_EQ(px.Pixel(0, 0)[3], 255);
  // The last pixel of the last row: a background that fell short by a fraction of a pixel would
  // leave its alpha below 255.
  EXPECT_EQ(px.Pixel(1679, 1064)[3], 255);

  const std::string path =
      (std::filesystem::temp_directory_path() / "kest_headless_test.png").string();
  ASSERT_TRUE(canvas.WritePng(path));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  const ImageHandle back = DecodePng(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(), 1680);
  const std::uint8_t* p = px.Pixel(700, 500);
  const std::string other =
      (std::filesystem::temp_directory_path() / "kest_headless_list_test.png").string();
  // Plays the same recorded list at another scale with the canvas's renderer, which already holds
  // the font.
  ASSERT_TRUE(
      platform::RenderToPng(canvas.Canvas().List(), canvas.Renderer(), 1120, 710, 0.65f, other));
  std::ifstream small(other, std::ios::binary);
  const std::vector<std::uint8_t> smallBytes((std::istreambuf_iterator<char>(small)), {});
  std::remove(other.c_str());
  const ImageHandle smaller = DecodePng(smallBytes);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->Width(), 728);
  EXPECT_EQ(smaller->Height(), 462); // 461.5 rounded
  // p is read after the second rendering, so px must still hold the first one's pixels. The bytes
  // are packed with red lowest to match the decoded row, and p[3] is widened first because
  // shifting 255 by 24 does not fit a signed int.
  EXPECT_EQ(back->Row(500)[700], p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24));
}

} // namespace
} // namespace iplug::igraphics
