#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace iplug::igraphics {

// A rendered glyph: an 8-bit coverage mask whose top-left corner lies at
// (left, top) from the pen position on the baseline.
struct GlyphMask {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> coverage;
};

// One laid-out glyph of a text: its index and pen position in pixels from the
// text's start on the baseline.
struct PlacedGlyph {
  int glyph = 0;
  float x = 0.f;
};

// A TrueType font held in memory, read with stb_truetype. Sizes are pixel
// heights from the highest ascender to the lowest descender. Glyph masks are
// cached per glyph, pixel size (to 1/64 pixel) and horizontal sub-pixel
// phase (quarters of a pixel). Rendering and laying out may allocate (cache
// growth); the cache lives as long as the font.
class Font {
public:
  static constexpr int kSubpixelSteps = 4;

  // Null when the bytes are not a font stb_truetype can read.
  static std::unique_ptr<Font> FromBytes(std::span<const std::uint8_t> ttf);
  ~Font();

  // Pen positions of the glyphs of a UTF-8 text with kerning; returns the
  // advance width of the whole text in pixels. `out` is cleared first.
  float Layout(std::string_view utf8, float pixelSize, std::vector<PlacedGlyph>& out) const;
  // Ascender and descender (negative below the baseline) in pixels.
  float Ascent(float pixelSize) const;
  float Descent(float pixelSize) const;

  const GlyphMask& Mask(int glyph, float pixelSize, int subpixel);
  std::size_t CachedGlyphs() const { return mCache.size(); }

private:
  Font();
  struct Info;
  std::vector<std::uint8_t> mBytes;
  std::unique_ptr<Info> mInfo;
  int mAscent = 0, mDescent = 0;
  std::unordered_map<std::uint64_t, GlyphMask> mCache;

  // What Layout reads from the font's tables, kept once read: the editor
  // lays out the same texts every frame. Sizes apart, these are integers of
  // the font, so a text lays out exactly as without them.
  int GlyphOf(char32_t codePoint) const;
  int Advance(int glyph) const;
  int Kerning(int left, int right) const;
  static constexpr int kUnknown = -1 << 30;
  mutable std::vector<int> mLatinGlyphs; // code points below 256
  mutable std::vector<int> mAdvances;    // per glyph
  mutable std::unordered_map<std::uint64_t, int> mKerning;
  // Pairs of ASCII code points, by code points: most texts are ASCII.
  mutable std::vector<int> mAsciiKerning;
};

// std::lround without the library call, for the sizes and sub-pixel phases
// of glyphs: for v in [0, 2^31) the sum in double is exact and truncation is
// the floor, so halves round up as lround rounds them.
inline long RoundNonNegative(float v) {
  if (v >= 0.f && v < 2147483648.f)
    return static_cast<long>(static_cast<double>(v) + 0.5);
  return std::lround(v);
}

// Decodes one code point from UTF-8, advancing `i`; malformed bytes give
// U+FFFD and skip one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i);

} // namespace iplug::igraphics
