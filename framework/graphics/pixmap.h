#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/color.h"

namespace iplug::igraphics {

// Device pixels, RGBA in memory order, premultiplied by alpha, rows top to
// bottom without padding. Allocates on construction and Resize only.
class Pixmap {
public:
  Pixmap() = default;
  Pixmap(int width, int height) { Resize(width, height); }

  void Resize(int width, int height);
  void Fill(Color c);

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  std::uint8_t* Row(int y) { return mPixels.data() + static_cast<std::size_t>(y) * mWidth * 4; }
  const std::uint8_t* Row(int y) const {
    return mPixels.data() + static_cast<std::size_t>(y) * mWidth * 4;
  }
  const std::uint8_t* Pixel(int x, int y) const { return Row(y) + x * 4; }
  std::uint8_t* Data() { return mPixels.data(); }
  const std::uint8_t* Data() const { return mPixels.data(); }
  // Bytes held, for tests of memory given back.
  std::size_t Capacity() const { return mPixels.capacity(); }

private:
  int mWidth = 0, mHeight = 0;
  std::vector<std::uint8_t> mPixels;
};

// The premultiplied form of a straight colour.
inline std::uint32_t PremultipliedWord(Color c) {
  const auto pm = [&](std::uint8_t v) -> std::uint32_t { return (v * c.a + 127) / 255; };
  return pm(c.r) | (pm(c.g) << 8) | (pm(c.b) << 16) | (std::uint32_t{c.a} << 24);
}

} // namespace iplug::igraphics
