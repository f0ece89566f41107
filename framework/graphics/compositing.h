#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace iplug::igraphics {

// Source-over of premultiplied RGBA words (red in the low byte) onto pixels.

// round(x / 255) for 0 <= x <= 65535.
inline std::uint32_t Div255(std::uint32_t x) {
  return (x + 128 + ((x + 128) >> 8)) >> 8;
}

inline std::uint32_t LoadPixel(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

inline void StorePixel(std::uint8_t* p, std::uint32_t w) {
  std::memcpy(p, &w, 4);
}

// Div255 of the two 16-bit lanes (bits 0-15 and 16-31) of x, each at most
// 65025; a lane never carries into the other.
inline std::uint32_t Div255Lanes(std::uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// src at coverage c8 (0..255) over the pixel at d, rounded per channel:
// each channel is Div255(s * c8) + Div255(d * (255 - alpha)), kept to 8
// bits, two channels at a time.
inline void BlendPixel(std::uint8_t* d, std::uint32_t src, std::uint32_t c8) {
  const std::uint32_t sRB = Div255Lanes((src & 0x00FF00FFu) * c8);
  const std::uint32_t sAG = Div255Lanes(((src >> 8) & 0x00FF00FFu) * c8);
  const std::uint32_t keep = 255 - (sAG >> 16);
  const std::uint32_t dst = LoadPixel(d);
  const std::uint32_t dRB = Div255Lanes((dst & 0x00FF00FFu) * keep);
  const std::uint32_t dAG = Div255Lanes(((dst >> 8) & 0x00FF00FFu) * keep);
  StorePixel(d, ((sRB + dRB) & 0x00FF00FFu) | (((sAG + dAG) & 0x00FF00FFu) << 8));
}

// Covers the pixel with src, taking the fast store when the result is src.
inline void CoverPixel(std::uint8_t* d, std::uint32_t src, std::uint32_t c8) {
  if (c8 == 0)
    return;
  if (c8 == 255 && (src >> 24) == 255)
    StorePixel(d, src);
  else
    BlendPixel(d, src, c8);
}

// Four pixels from d at the coverage bytes of `coverage4` (the first pixel's
// in the low byte): the same result as BlendPixel on each, four at a time.
inline void BlendPixels4(std::uint8_t* d, std::uint32_t src, std::uint32_t coverage4) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto div255 = [](__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  };
  const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
  // Each pixel's coverage in the four lanes of its channels.
  __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(coverage4)), zero);
  c = _mm_unpacklo_epi16(c, c);
  const __m128i cLo = _mm_unpacklo_epi32(c, c), cHi = _mm_unpackhi_epi32(c, c);
  const __m128i sLo = div255(_mm_mullo_epi16(s16, cLo)), sHi = div255(_mm_mullo_epi16(s16, cHi));
  const __m128i all = _mm_set1_epi16(255);
  const auto keep = [&](__m128i s) {
    return _mm_sub_epi16(all, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)),
                                                  _MM_SHUFFLE(3, 3, 3, 3)));
  };
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i dLo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), keep(sLo)));
  const __m128i dHi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), keep(sHi)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_packus_epi16(_mm_add_epi16(sLo, dLo), _mm_add_epi16(sHi, dHi)));
#else
  for (int i = 0; i < 4; ++i)
    BlendPixel(d + 4 * i, src, coverage4 >> (8 * i) & 255);
#endif
}

// Linear mix of two words with weight f of b in 0..256, per channel.
inline std::uint32_t MixWords(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  const std::uint32_t g = 256 - f;
  const std::uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag =
      (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

} // namespace iplug::igraphics
