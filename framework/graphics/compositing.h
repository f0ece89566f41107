#pragma once

#include <cstdint>
#include <cstring>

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

inline std::uint32_t CoverageByte(float c) {
  return static_cast<std::uint32_t>(c * 255.f + 0.5f);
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
