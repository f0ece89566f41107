/*
 * Turns straight RGBA bytes into a premultiplied image with a chain of halved copies.
 * FromStraightRgba builds the full level, then hands the newest level to Halve until both sides
 * are one pixel. Averaging comes after premultiplying, so fully transparent texels lend no colour
 * to the smaller levels.
 */
#include "framework/graphics/image.h"

#include <algorithm>

namespace iplug::igraphics {

namespace {

ImageLevel Halve(const ImageLevel& in) {
  ImageLevel out;
  out.mWidth = std::max(in.mWidth / 2, 1);
  out.mHeight = std::max(in.mHeight / 2, 1);
  out.mWords.resize(static_cast<std::size_t>(out.mWidth) * out.mHeight);
  for (int y = 0; y < out.mHeight; ++y) {
    // The clamp matters when a side is already 1: both samples then read the same row. An odd side
    // loses its last row or column, as 5 columns become 2 from columns 0 to 3.
    const std::uint32_t* r0 = in.Row(std::min(2 * y, in.mHeight - 1));
    const std::uint32_t* r1 = in.Row(std::min(2 * y + 1, in.mHeight - 1));
    for (int x = 0; x < out.mWidth; ++x) {
      const int x0 = std::min(2 * x, in.mWidth - 1), x1 = std::min(2 * x + 1, in.mWidth - 1);
      std::uint32_t word = 0;
      for (int ch = 0; ch < 32; ch += 8) {
        const std::uint32_t sum = ((r0[x0] >> ch) & 255) + ((r0[x1] >> ch) & 255) +
                                  ((r1[x0] >> ch) & 255) + ((r1[x1] >> ch) & 255);
        // Adding 2 rounds to nearest, and four times 255 still gives 255, so no channel spills
        // into the next.
        word |= ((sum + 2) / 4) << ch;
      }
      out.mWords[static_cast<std::size_t>(y) * out.mWidth + x] = word;
    }
  }
  return out;
}

} // namespace

std::shared_ptr<const Image> Image::FromStraightRgba(int width, int height,
                                                     const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba)
    return nullptr;
  auto image = std::make_shared<Image>();
  ImageLevel full;
  full.mWidth = width;
  full.mHeight = height;
  full.mWords.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < full.mWords.size(); ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    const std::uint32_t a = p[3];
    const auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    full.mWords[i] = pm(p[0]) | (pm(p[1]) << 8) | (pm(p[2]) << 16) | (a << 24);
    if (a != 255)
      image->mOpaque = false;
  }
  image->mLevels.push_back(std::move(full));
  // A 5x3 image gets levels 5x3, 2x1 and 1x1.
  while (image->mLevels.back().mWidth > 1 || image->mLevels.back().mHeight > 1)
    image->mLevels.push_back(Halve(image->mLevels.back()));
  return image;
}

} // namespace iplug::igraphics
