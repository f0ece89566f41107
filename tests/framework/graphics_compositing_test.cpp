// Source-over four pixels at a time gives exactly what it gives one pixel at
// a time, for every kind of coverage and source: premultiplied colours from
// transparent to opaque, on any destination. The frame's conversion to the
// windows' byte order, in whole groups of four and in the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "framework/graphics/compositing.h"
#include "framework/platform/child_window.h"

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

TEST(Compositing, RgbaBecomesBgraInGroupsAndTail) {
  for (const int pixels : {1, 3, 4, 7, 9}) {
    std::uint8_t src[40], dst[40] = {};
    for (int i = 0; i < 40; ++i)
      src[i] = static_cast<std::uint8_t>(17 * i + 3);
    platform::RgbaToBgra(src, dst, pixels);
    for (int p = 0; p < pixels; ++p) {
      const std::uint8_t* s = src + 4 * p;
      const std::uint8_t* d = dst + 4 * p;
      EXPECT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0] && d[3] == s[3])
          << pixels << " pixels, pixel " << p;
    }
    EXPECT_EQ(dst[4 * pixels], 0) << "wrote past " << pixels << " pixels";
  }
}

} // namespace
} // namespace iplug::igraphics
