#pragma once

#include <cstdint>

namespace iplug::igraphics {

// A colour with straight (not premultiplied) 8-bit channels, as the drawing
// calls take it. The pixel buffer stores premultiplied values.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  friend bool operator==(const Color&, const Color&) = default;
};

} // namespace iplug::igraphics
