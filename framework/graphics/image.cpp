#include "framework/graphics/image.h"

#include <algorithm>

namespace iplug::igraphics {

namespace {

ImageLevel Halve(const ImageLevel& in) {
  ImageLevel out;
  out.width = std::max(in.width / 2, 1);
  out.height = std::max(in.height / 2, 1);
  out.words.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const std::uint32_t* r0 = in.Row(std::min(2 * y, in.height - 1));
    const std::uint32_t* r1 = in.Row(std::min(2 * y + 1, in.height - 1));
    for (int x = 0; x < out.width; ++x) {
      const int x0 = std::min(2 * x, in.width - 1), x1 = std::min(2 * x + 1, in.width - 1);
      std::uint32_t word = 0;
      for (int ch = 0; ch < 32; ch += 8) {
        const std::uint32_t sum = ((r0[x0] >> ch) & 255) + ((r0[x1] >> ch) & 255) +
                                  ((r1[x0] >> ch) & 255) + ((r1[x1] >> ch) & 255);
        word |= ((sum + 2) / 4) << ch;
      }
      out.words[static_cast<std::size_t>(y) * out.width + x] = word;
    }
  }
  return out;
}

} // namespace

std::shared_ptr<const Image> Image::FromStraightRgba(int width, int height,
                                                     const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba) return nullptr;
  auto image = std::make_shared<Image>();
  ImageLevel full;
  full.width = width;
  full.height = height;
  full.words.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < full.words.size(); ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    const std::uint32_t a = p[3];
    const auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    full.words[i] = pm(p[0]) | (pm(p[1]) << 8) | (pm(p[2]) << 16) | (a << 24);
    if (a != 255) image->opaque_ = false;
  }
  image->levels_.push_back(std::move(full));
  while (image->levels_.back().width > 1 || image->levels_.back().height > 1)
    image->levels_.push_back(Halve(image->levels_.back()));
  return image;
}

} // namespace iplug::igraphics
