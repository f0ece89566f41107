#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/platform/pixel_conversion.h"

namespace iplug::platform {
namespace {

// Every path swaps red and blue of exactly the pixels asked for, whatever
// the lengths and the alignment of either side: the vector loops and their
// tails.
TEST(PixelConversion, EveryPathSwapsRedAndBlueOfTheAskedPixelsOnly) {
  constexpr int kMost = 75, kGuard = 8;
  std::vector<std::uint8_t> src(4 * (kMost + 16));
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<std::uint8_t>(37 * i + 11);
  for (const PixelPath path : {PixelPath::kPlain, PixelPath::kSse2, PixelPath::kAvx2}) {
    if (!Supports(path))
      continue;
    for (int shift = 0; shift < 8; ++shift) // pixels from a 32-byte boundary
      for (int pixels = 0; pixels <= kMost; ++pixels) {
        alignas(32) std::uint8_t dst[4 * (kMost + 16) + kGuard] = {};
        std::uint8_t* d = dst + 4 * shift;
        const std::uint8_t* s = src.data() + 4 * ((shift + pixels) % 5);
        RgbaToBgraWith(path, s, d, pixels);
        for (int p = 0; p < pixels; ++p)
          ASSERT_TRUE(d[4 * p] == s[4 * p + 2] && d[4 * p + 1] == s[4 * p + 1] &&
                      d[4 * p + 2] == s[4 * p] && d[4 * p + 3] == s[4 * p + 3])
              << "path " << static_cast<int>(path) << ", " << pixels << " pixels from " << shift
              << ", pixel " << p;
        for (int i = 0; i < 4 * shift; ++i)
          ASSERT_EQ(dst[i], 0) << "wrote before the first pixel";
        for (int i = 4 * (shift + pixels); i < static_cast<int>(sizeof dst); ++i)
          ASSERT_EQ(dst[i], 0) << "wrote past " << pixels << " pixels";
      }
  }
  // What the windows call takes one of them.
  std::uint8_t one[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
  RgbaToBgra(one, out, 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[6], 5);
}

} // namespace
} // namespace iplug::platform
