/*
 * Reads a TrueType font through stb_truetype and works out which glyphs a text needs, where they
 * sit and what their coverage masks are. FromBytes builds a font, or yields null for data it can't
 * use. Layout walks UTF-8 text by way of NextCodePoint, GlyphOf, Kerning and Advance, and Mask
 * rasterizes single glyphs. Lookups are cached on first use, even in const methods, so concurrent
 * calls on one font need outside locking.
 */
#include "framework/graphics/font.h"

#include <cmath>

#include "stb_truetype.h"

namespace iplug::igraphics {

struct Font::Info {
  stbtt_fontinfo font{};
};

Font::Font() : mInfo(std::make_unique<Info>()) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::FromBytes(std::span<const std::uint8_t> ttf) {
  if (ttf.size() < 12)
    return nullptr;
  std::unique_ptr<Font> font(new Font());
  // stb_truetype keeps a pointer to the bytes instead of copying them, so the font holds its own
  // copy, which must stay unchanged while mInfo is in use.
  font->mBytes.assign(ttf.begin(), ttf.end());
  const int offset = stbtt_GetFontOffsetForIndex(font->mBytes.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&font->mInfo->font, font->mBytes.data(), offset))
    return nullptr;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&font->mInfo->font, &font->mAscent, &font->mDescent, &lineGap);
  // The scale for a pixel height divides by this difference, so it has to be positive.
  if (font->mAscent - font->mDescent <= 0)
    return nullptr;
  return font;
}

// Decodes the character at i, which must be below the size, and moves i past it. A malformed or
// cut-off sequence gives U+FFFD and advances one byte, so a loop over the text still ends. Bytes
// C3 A9 give 3 * 64 + 41 = 233, which is U+00E9.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

int Font::GlyphOf(char32_t codePoint) const {
  if (codePoint >= 256)
    return stbtt_FindGlyphIndex(&mInfo->font, static_cast<int>(codePoint));
  if (mLatinGlyphs.empty())
    mLatinGlyphs.assign(256, kUnknown);
  int& glyph = mLatinGlyphs[codePoint];
  if (glyph == kUnknown)
    glyph = stbtt_FindGlyphIndex(&mInfo->font, static_cast<int>(codePoint));
  return glyph;
}

int Font::Advance(int glyph) const {
  if (glyph < 0 || glyph >= mInfo->font.numGlyphs)
    return 0;
  if (mAdvances.empty())
    mAdvances.assign(static_cast<std::size_t>(mInfo->font.numGlyphs), kUnknown);
  int& advance = mAdvances[static_cast<std::size_t>(glyph)];
  if (advance == kUnknown) {
    int bearing = 0;
    stbtt_GetGlyphHMetrics(&mInfo->font, glyph, &advance, &bearing);
  }
  return advance;
}

int Font::Kerning(int left, int right) const {
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) |
                            static_cast<std::uint32_t>(right);
  // A pair without kerning is stored as zero, so it too is looked up in the font just once.
  const auto [it, inserted] = mKerning.try_emplace(key, 0);
  if (inserted)
    it->second = stbtt_GetGlyphKernAdvance(&mInfo->font, left, right);
  return it->second;
}

// Pen positions are unrounded pixels from the start of the text. If ascent minus descent is 1000
// units, size 16 gives a scale of 0.016, and an advance of 500 units moves the pen by 8.
float Font::Layout(std::string_view utf8, float pixelSize, std::vector<PlacedGlyph>& out) const {
  out.clear();
  const float scale = stbtt_ScaleForPixelHeight(&mInfo->font, pixelSize);
  float pen = 0.f;
  int previous = -1;
  char32_t previousCode = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = NextCodePoint(utf8, i);
    const int glyph = GlyphOf(code);
    if (previous >= 0) {
      int kerning = 0;
      if (code < 128 && previousCode < 128) {
        if (mAsciiKerning.empty())
          mAsciiKerning.assign(128 * 128, kUnknown);
        // ASCII pairs are indexed by character code, which spares the map lookup; within one font
        // a code leads to the same glyph, so the kerning is the same too.
        int& k = mAsciiKerning[previousCode * 128 + code];
        if (k == kUnknown)
          k = Kerning(previous, glyph);
        kerning = k;
      } else {
        kerning = Kerning(previous, glyph);
      }
      pen += scale * static_cast<float>(kerning);
    }
    out.push_back({glyph, pen});
    pen += scale * static_cast<float>(Advance(glyph));
    previous = glyph;
    previousCode = code;
  }
  return pen;
}

float Font::Ascent(float pixelSize) const {
  return stbtt_ScaleForPixelHeight(&mInfo->font, pixelSize) * static_cast<float>(mAscent);
}

float Font::Descent(float pixelSize) const {
  return stbtt_ScaleForPixelHeight(&mInfo->font, pixelSize) * static_cast<float>(mDescent);
}

const GlyphMask& Font::Mask(int glyph, float pixelSize, int subpixel) {
  // Sizes are counted in 1/64 pixel, so 14 becomes 896. The key packs the glyph, size and subpixel
  // step into bits 0-31, 32-55 and 56-63.
  const std::uint64_t size64 =
      static_cast<std::uint64_t>(RoundNonNegative(pixelSize * 64.f)) & 0xFFFFFF;
  const std::uint64_t key = (static_cast<std::uint64_t>(glyph) & 0xFFFFFFFF) | (size64 << 32) |
                            (static_cast<std::uint64_t>(subpixel & 0xFF) << 56);
  auto [it, inserted] = mCache.try_emplace(key);
  GlyphMask& mask = it->second;
  if (!inserted)
    return mask;
  const stbtt_fontinfo* f = &mInfo->font;
  // Scaling from the stored size makes the mask depend on the key alone, not on which of several
  // close sizes was asked for first.
  const float scale = stbtt_ScaleForPixelHeight(f, static_cast<float>(size64) / 64.f);
  const float shift = static_cast<float>(subpixel) / kSubpixelSteps;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(f, glyph, scale, scale, shift, 0.f, &x0, &y0, &x1, &y1);
  // A glyph without ink, such as a space, leaves its untouched mask in the cache and isn't
  // measured again.
  if (x1 <= x0 || y1 <= y0)
    return mask;
  mask.left = x0;
  mask.top = y0;
  mask.width = x1 - x0;
  mask.height = y1 - y0;
  mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  stbtt_MakeGlyphBitmapSubpixel(f, mask.coverage.data(), mask.width, mask.height, mask.width, scale,
                                scale, shift, 0.f, glyph);
  return mask;
}

} // namespace iplug::igraphics
