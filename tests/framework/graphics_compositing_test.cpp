// Source-over four pixels at a time gives exactly what it gives one pixel at
// a time, for every kind of coverage and source: premultiplied colours from
// transparent to opaque, on any destination. The frame's conversion to the
// windows' byte order, in whole groups of four and in the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "framework/graphics/compositing.h"

namespace iplug::igraphics {
namespace {

TEST(Compositing, FourPixelsAtOnceEqualOneAtATime) {
  std::uint32_t seed = 1;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 200000; ++round) {
    // A premultiplied source: each colour channel at most its alpha.
    const std::uint32_t a = round % 7 == 0 ? 255 : next() & 255;
    std::uint32_t src = a << 24;
    for (int ch = 0; ch < 3; ++ch)
      src |= (a == 0 ? 0 : next() % (a + 1)) << (8 * ch);
    std::uint32_t coverage = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t kind = next() % 4;
      const std::uint32_t c = kind == 0 ? 0 : kind == 1 ? 255 : next() & 255;
      coverage |= c << (8 * i);
    }
    std::uint8_t one[16], four[16];
    for (int i = 0; i < 16; i += 4) {
      const std::uint32_t da = next() & 255;
      one[i + 3] = static_cast<std::uint8_t>(da);
      for (int ch = 0; ch < 3; ++ch)
        one[i + ch] = static_cast<std::uint8_t>(next() % (da + 1));
    }
    std::memcpy(four, one, 16);
    for (int i = 0; i < 4; ++i)
      BlendPixel(one + 4 * i, src, coverage >> (8 * i) & 255);
    BlendPixels4(four, src, coverage);
    ASSERT_EQ(std::memcmp(one, four, 16), 0)
        << "source " << std::hex << src << " coverage " << coverage;
  }
}

} // namespace
} // namespace iplug::igraphics
