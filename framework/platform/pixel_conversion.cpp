/*
 * Turns RGBA pixels into BGRA by swapping the first and third byte of each pixel, with a plain, an
 * SSE2 and an AVX2 row routine. ConvertFrameToBgra clips a rectangle to both images and passes the
 * address of its first pixel to RgbaToBgra, which calls the row loop picked on its first use. The
 * vector routines work in blocks and leave the remaining pixels to narrower steps, at last to
 * Plain, so a row is never read or written past its width.
 */
#include "framework/platform/pixel_conversion.h"

#include <algorithm>
#include <cstddef>

#include "framework/platform/child_window.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KEST_PIXELS_X86 1
#endif

namespace iplug::platform {

namespace {

// All four bytes are read before any is written, so src and dst may be the same row.
[[gnu::always_inline]] inline void Plain(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
  for (int i = 0; i < pixels; ++i, src += 4, dst += 4) {
    const std::uint8_t r = src[0], g = src[1], b = src[2], a = src[3];
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
    dst[3] = a;
  }
}

#if defined(KEST_PIXELS_X86)

// Four pixels at a time: green and alpha stay, red and blue trade places.
[[gnu::always_inline]] inline void Sse2(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
  // Read as a little-endian word, a pixel has red in its lowest byte. The mask keeps alpha and
  // green, the right shift brings blue down and the left shift takes red up: 0x44332211 becomes
  // 0x44112233.
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  int i = 0;
  for (; i + 4 <= pixels; i += 4, src += 16, dst += 16) {
    // Loads and stores are the unaligned kind because a rectangle may start at any pixel.
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i swapped = _mm_or_si128(_mm_and_si128(w, keep),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                                      _mm_slli_epi32(_mm_and_si128(w, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), swapped);
  }
  // At most three pixels remain, and src and dst already point at them.
  Plain(src, dst, pixels - i);
}

// Sixteen pixels at a time, one byte shuffle per eight.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void
Avx2(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
  // The shuffle works within each 128-bit half, so the sixteen indices stand there twice; the
  // lower half also serves the four-pixel step.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  int i = 0;
  // A width of 31 takes one turn here, one by eight and one by four, and leaves three pixels to
  // Plain.
  for (; i + 16 <= pixels; i += 16, src += 64, dst += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    const __m256i sa = _mm256_shuffle_epi8(a, order), sb = _mm256_shuffle_epi8(b, order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), sa);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), sb);
  }
  for (; i + 8 <= pixels; i += 8, src += 32, dst += 32) {
    const __m256i s =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), s);
  }
  // The few new columns of a slid history are often narrower.
  for (; i + 4 <= pixels; i += 4, src += 16, dst += 16) {
    const __m128i s = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)),
                                       _mm256_castsi256_si128(order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
  }
  Plain(src, dst, pixels - i);
}

#endif

// Each path's rows in one call: a narrow area (a few new columns) has many
// short rows.
#define KEST_PIXEL_ROWS(Name, Row, Target)                                                         \
  Target void Name(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst,              \
                   std::size_t dstStride, int width, int rows) {                                   \
    for (int y = 0; y < rows; ++y, src += srcStride, dst += dstStride)                             \
      Row(src, dst, width);                                                                        \
  }
// The AVX2 loop needs the same target attribute as its row routine: an always_inline function
// cannot be inlined into a caller that lacks its instruction set.
KEST_PIXEL_ROWS(PlainRows, Plain, )
#if defined(KEST_PIXELS_X86)
KEST_PIXEL_ROWS(Sse2Rows, Sse2, )
KEST_PIXEL_ROWS(Avx2Rows, Avx2, __attribute__((target("avx2"))))
#endif
#undef KEST_PIXEL_ROWS

using Converter = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, int, int);

// Does not ask whether the processor has the path, so callers of RgbaToBgraWith must check
// Supports first. Builds other than x86-64 get the plain rows for every path.
Converter Pick(PixelPath path) {
  switch (path) {
#if defined(KEST_PIXELS_X86)
  case PixelPath::kAvx2:
    return &Avx2Rows;
  case PixelPath::kSse2:
    return &Sse2Rows;
#else
  case PixelPath::kAvx2:
  case PixelPath::kSse2:
#endif
  case PixelPath::kPlain:
    break;
  }
  return &PlainRows;
}

PixelPath Widest() {
  // Chosen by a test at run time rather than by the loader, whose resolver
  // would run before a sanitizer's runtime is up.
  static const PixelPath path = Supports(PixelPath::kAvx2)   ? PixelPath::kAvx2
                                : Supports(PixelPath::kSse2) ? PixelPath::kSse2
                                                             : PixelPath::kPlain;
  return path;
}

} // namespace

bool Supports(PixelPath path) {
#if defined(KEST_PIXELS_X86)
  // Tested once, at the first call; __builtin_cpu_init fills in the data that
  // __builtin_cpu_supports reads.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return path != PixelPath::kAvx2 || avx2; // SSE2 is part of x86-64
#else
  return path == PixelPath::kPlain;
#endif
}

void RgbaToBgraWith(PixelPath path, const std::uint8_t* src, std::size_t srcStride,
                    std::uint8_t* dst, std::size_t dstStride, int width, int rows) {
  Pick(path)(src, srcStride, dst, dstStride, width, rows);
}

void RgbaToBgra(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst,
                std::size_t dstStride, int width, int rows) {
  static const Converter convert = Pick(Widest());
  convert(src, srcStride, dst, dstStride, width, rows);
}

void ConvertFrameToBgra(const FrameView& frame, PixelRect r, std::uint8_t* bgra, int width,
                        int height) {
  // Right and bottom are exclusive. With width 100 and a frame 80 wide, a span from -5 to 120
  // becomes 0 to 80.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min({r.right, width, frame.width});
  r.bottom = std::min({r.bottom, height, frame.height});
  if (r.right <= r.left || r.bottom <= r.top)
    return;
  // Rows of bgra are packed, without padding, while the frame brings its own stride. The offsets
  // are computed in size_t, which relies on left and top being clipped to zero or more above.
  const auto stride = static_cast<std::size_t>(width) * 4;
  RgbaToBgra(frame.rgba + static_cast<std::size_t>(r.top) * frame.stride +
                 static_cast<std::size_t>(r.left) * 4,
             frame.stride,
             bgra + static_cast<std::size_t>(r.top) * stride + static_cast<std::size_t>(r.left) * 4,
             stride, r.right - r.left, r.bottom - r.top);
}

} // namespace iplug::platform
