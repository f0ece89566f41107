#pragma once

#include <cstddef>
#include <cstdint>

namespace iplug::platform {

// Premultiplied RGBA rows to the 32-bit BGRX/BGRA layout both window systems
// blit: red and blue swap, green and alpha stay (over black, a premultiplied
// colour is already the colour shown). Every path gives the same bytes; the
// widest one the processor has is taken, chosen once at run time. `rows`
// rows of `width` pixels, each row `srcStride` or `dstStride` bytes after
// the one before.
void RgbaToBgra(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst,
                std::size_t dstStride, int width, int rows);

// The paths one by one, for tests that hold them to the plain one.
enum class PixelPath { kPlain, kSse2, kAvx2 };
bool Supports(PixelPath path);
void RgbaToBgraWith(PixelPath path, const std::uint8_t* src, std::size_t srcStride,
                    std::uint8_t* dst, std::size_t dstStride, int width, int rows);

} // namespace iplug::platform
