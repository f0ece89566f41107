// Text with the embedded Roboto: centring, kerning, sub-pixel placement,
// the glyph cache and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"
#include "framework/platform/resources.h"

namespace iplug::igraphics {
namespace {

constexpr Color kWhite{255, 255, 255, 255};

struct Ink {
  int mLeft = 1 << 30, mTop = 1 << 30, mRight = -1, mBottom = -1; // inclusive pixel bounds
  double mSum = 0, mSumX = 0;
  bool Any() const { return mRight >= 0; }
  double CentreX() const { return mSumX / mSum; }
};

Ink InkOf(const Pixmap& p) {
  Ink ink;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const int a = p.Pixel(x, y)[3];
      if (a == 0)
        continue;
      ink.mLeft = std::min(ink.mLeft, x);
      ink.mRight = std::max(ink.mRight, x);
      ink.mTop = std::min(ink.mTop, y);
      ink.mBottom = std::max(ink.mBottom, y);
      ink.mSum += a;
      ink.mSumX += a * (x + 0.5);
    }
  return ink;
}

class Text : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(
        mRenderer.LoadFont("KestFont", platform::FindEmbeddedResource("Roboto-Regular.ttf")));
  }
  const Pixmap& Render(int w, int h, float scale = 1.f) {
    mPixmap.Resize(w, h);
    mRenderer.Render(mCanvas.List(), mPixmap, scale);
    return mPixmap;
  }

  Canvas mCanvas;
  Renderer mRenderer;
  Pixmap mPixmap;
};

TEST_F(Text, CentredInItsBox) {
  for (const float scale : {0.65f, 1.f, 1.5f}) {
    mCanvas.Clear();
    mCanvas.DrawText("KestFont", 18, kWhite, "HIH", {20, 10, 140, 50});
    const Ink ink = InkOf(Render(200, 80, scale));
    ASSERT_TRUE(ink.Any());
    // A symmetric word: its ink is centred on the box to a pixel.
    EXPECT_NEAR(ink.CentreX(), 80 * scale, 1.0) << scale;
    // Capitals sit a little below the middle: the middle of ascender and
    // descender is centred, and capitals have no descender.
    const double middle = 0.5 * (ink.mTop + ink.mBottom + 1);
    EXPECT_GT(middle, 30 * scale - 1) << scale;
    EXPECT_LT(middle, 30 * scale + 0.2 * 18 * scale) << scale;
    // Cap height of Roboto is 0.711 em, em = size x 2048 / 2400; partly
    // covered rows above and below count too.
    EXPECT_NEAR(ink.mBottom + 1 - ink.mTop, 18 * scale * 0.711 * 2048 / 2400 + 1, 1.0) << scale;
  }
}

TEST_F(Text, GrowsWithTheScale) {
  mCanvas.DrawText("KestFont", 20, kWhite, "Threshold", {0, 0, 160, 40});
  const Ink small = InkOf(Render(320, 80, 1.f));
  const Ink large = InkOf(Render(320, 80, 1.5f));
  EXPECT_NEAR(large.mRight - large.mLeft, 1.5 * (small.mRight - small.mLeft), 2.0);
}

TEST_F(Text, KerningTightensPairs) {
  Font* font = mRenderer.FindFont("KestFont");
  ASSERT_NE(font, nullptr);
  std::vector<PlacedGlyph> glyphs;
  const float av = font->Layout("AV", 40, glyphs);
  const float a = font->Layout("A", 40, glyphs);
  const float v = font->Layout("V", 40, glyphs);
  EXPECT_LT(av, a + v - 0.5f);
  EXPECT_FLOAT_EQ(font->Layout("", 40, glyphs), 0.f);
  EXPECT_TRUE(glyphs.empty());
}

TEST_F(Text, SubPixelPlacementAndWholePixelShifts) {
  const auto render = [&](float dx) {
    mCanvas.Clear();
    mCanvas.DrawText("KestFont", 16, kWhite, "Limiter", {10 + dx, 0, 90 + dx, 30});
    Render(120, 30);
    return std::vector<std::uint8_t>(mPixmap.Data(), mPixmap.Data() + 120 * 30 * 4);
  };
  const auto base = render(0);
  const auto quarter = render(0.25f);
  const auto whole = render(1.f);
  EXPECT_NE(base, quarter); // a quarter pixel moves the glyphs' masks
  // One whole pixel moves every pixel by one column.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x + 1 < 120; ++x)
      ASSERT_EQ(base[(y * 120 + x) * 4 + 3], whole[(y * 120 + x + 1) * 4 + 3]) << x << "," << y;
}

TEST_F(Text, GlyphsAreCachedPerSizeAndScale) {
  Font* font = mRenderer.FindFont("KestFont");
  mCanvas.DrawText("KestFont", 18, kWhite, "Reset", {0, 0, 100, 30});
  Render(100, 30);
  const std::size_t first = font->CachedGlyphs();
  EXPECT_GE(first, 4u); // R e s t
  Render(100, 30);
  EXPECT_EQ(font->CachedGlyphs(), first);
  Render(150, 45, 1.5f);
  EXPECT_GT(font->CachedGlyphs(), first);
}

// The masks and kerning pairs kept for reuse are those of what is asked,
// whatever was asked before: the same as a font that never drew anything.
TEST_F(Text, KeptMasksAndPairsAnswerWhatIsAsked) {
  const auto bytes = platform::FindEmbeddedResource("Roboto-Regular.ttf");
  std::unique_ptr<Font> used = Font::FromBytes(bytes);
  std::vector<PlacedGlyph> glyphs;
  used->Layout("AVT", 20.f, glyphs);
  const int a = glyphs[0].glyph, v = glyphs[1].glyph;
  // Sizes and phases in turn, each asked twice (the second from the tables).
  struct Ask {
    int glyph;
    float size;
    int subpixel;
  };
  for (int round = 0; round < 2; ++round)
    for (const Ask ask : {Ask{a, 20.f, 0}, Ask{a, 31.f, 0}, Ask{v, 20.f, 3}, Ask{a, 20.f, 2},
                          Ask{v, 31.f, 1}, Ask{a, 31.f, 0}}) {
      std::unique_ptr<Font> fresh = Font::FromBytes(bytes);
      const GlyphMask& want = fresh->Mask(ask.glyph, ask.size, ask.subpixel);
      const GlyphMask& got = used->Mask(ask.glyph, ask.size, ask.subpixel);
      EXPECT_EQ(got.left, want.left);
      EXPECT_EQ(got.top, want.top);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.coverage, want.coverage) << ask.glyph << " " << ask.size << " " << ask.subpixel;
    }
  // "AV" and "VA" kern differently from each other's pairs read backwards.
  for (int round = 0; round < 2; ++round)
    for (const char* text : {"AV", "VA", "AVA", "To", "\xc3\x84V"}) {
      std::unique_ptr<Font> fresh = Font::FromBytes(bytes);
      std::vector<PlacedGlyph> want;
      fresh->Layout(text, 24.f, want);
      used->Layout(text, 24.f, glyphs);
      ASSERT_EQ(glyphs.size(), want.size()) << text;
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(glyphs[i].x, want[i].x) << text << " " << i;
    }
}

TEST_F(Text, NothingForEmptyTextOrUnknownFontAndClipped) {
  mCanvas.DrawText("KestFont", 18, kWhite, "", {0, 0, 100, 30});
  mCanvas.DrawText("NoSuchFont", 18, kWhite, "Held", {0, 0, 100, 30});
  EXPECT_FALSE(InkOf(Render(100, 30)).Any());

  mCanvas.Clear();
  mCanvas.SetClip({0, 0, 50, 30});
  mCanvas.DrawText("KestFont", 18, kWhite, "Live spectrum", {0, 0, 100, 30});
  const Ink ink = InkOf(Render(100, 30));
  ASSERT_TRUE(ink.Any());
  EXPECT_LE(ink.mRight, 49);
}

TEST(Fonts, RejectsBytesThatAreNoFont) {
  Renderer r;
  const std::uint8_t junk[64] = {1, 2, 3};
  EXPECT_FALSE(r.LoadFont("KestFont", junk));
  EXPECT_FALSE(r.LoadFont("KestFont", {}));
  EXPECT_EQ(r.FindFont("KestFont"), nullptr);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
  const std::string s = "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x8E\xB5\xC3";
  std::size_t i = 0;
  EXPECT_EQ(NextCodePoint(s, i), U'a');
  EXPECT_EQ(NextCodePoint(s, i), U'\u00E9');
  EXPECT_EQ(NextCodePoint(s, i), U'\u2013');
  EXPECT_EQ(NextCodePoint(s, i), U'\U0001F3B5');
  EXPECT_EQ(NextCodePoint(s, i), U'\uFFFD'); // truncated sequence at the end
  EXPECT_EQ(i, s.size());
}

} // namespace
} // namespace iplug::igraphics
