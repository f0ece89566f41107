#include "framework/graphics/image.h"

namespace iplug::igraphics {

std::shared_ptr<const Image> Image::FromStraightRgba(int width, int height,
                                                     const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba) return nullptr;
  auto image = std::make_shared<Image>();
  image->width_ = width;
  image->height_ = height;
  image->words_.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < image->words_.size(); ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    const std::uint32_t a = p[3];
    const auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    image->words_[i] = pm(p[0]) | (pm(p[1]) << 8) | (pm(p[2]) << 16) | (a << 24);
    if (a != 255) image->opaque_ = false;
  }
  return image;
}

} // namespace iplug::igraphics
