#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace iplug::igraphics {

// Decoded pixels of an image, premultiplied RGBA packed in 32-bit words
// (red in the low byte). Immutable once made; shared by handle.
class Image {
public:
  // From straight (not premultiplied) RGBA bytes, four per pixel.
  static std::shared_ptr<const Image> FromStraightRgba(int width, int height,
                                                       const std::uint8_t* rgba);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Opaque() const { return opaque_; }
  const std::uint32_t* Row(int y) const {
    return words_.data() + static_cast<std::size_t>(y) * width_;
  }

private:
  int width_ = 0, height_ = 0;
  bool opaque_ = true;
  std::vector<std::uint32_t> words_;
};

using ImageHandle = std::shared_ptr<const Image>;

} // namespace iplug::igraphics
