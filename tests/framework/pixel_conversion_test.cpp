#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/platform/pixel_conversion.h"

namespace iplug::platform {
namespace {

// Every path swaps red and blue of exactly the pixels asked for, whatever
// the width, the rows and the alignment of either side: the vector loops,
// their tails and the steps from row to row.
TEST(PixelConversion, EveryPathSwapsRedAndBlueOfTheAskedPixelsOnly) {
  constexpr int kWidest = 75, kRows = 3, kGuard = 8;
  constexpr std::size_t kSrcStride = 4 * (kWidest + 17), kDstStride = 4 * (kWidest + 21);
  std::vector<std::uint8_t> src(kSrcStride * kRows + 64);
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<std::uint8_t>(37 * i + 11);
  for (const PixelPath path : {PixelPath::kPlain, PixelPath::kSse2, PixelPath::kAvx2}) {
    if (!Supports(path))
      continue;
    for (const int rows : {1, kRows})
      for (int shift = 0; shift < 8; ++shift) // pixels from a 32-byte boundary
        for (int width = 0; width <= kWidest; ++width) {
          alignas(32) std::uint8_t dst[kDstStride * kRows + kGuard] = {};
          std::uint8_t* d = dst + 4 * shift;
          const std::uint8_t* s = src.data() + 4 * ((shift + width) % 5);
          RgbaToBgraWith(path, s, kSrcStride, d, kDstStride, width, rows);
          for (int i = 0; i < static_cast<int>(sizeof dst); ++i) {
            const int row = (i - 4 * shift) / static_cast<int>(kDstStride);
            const int x = (i - 4 * shift) % static_cast<int>(kDstStride);
            const bool asked = i >= 4 * shift && row < rows && x < 4 * width;
            if (!asked) {
              ASSERT_EQ(dst[i], 0) << "wrote byte " << i << " of " << width << " x " << rows;
              continue;
            }
            static constexpr int kFrom[4] = {2, 1, 0, 3};
            ASSERT_EQ(dst[i],
                      s[kSrcStride * row + static_cast<std::size_t>(x - x % 4 + kFrom[x % 4])])
                << "path " << static_cast<int>(path) << ", " << width << " x " << rows << " from "
                << shift << ", byte " << i;
          }
        }
  }
  // What the windows call takes one of them.
  std::uint8_t one[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
  RgbaToBgra(one, 0, out, 0, 2, 1);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[6], 5);
}

} // namespace
} // namespace iplug::platform
