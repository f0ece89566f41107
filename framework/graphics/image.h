#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace iplug::igraphics {

// One resolution of an image: premultiplied RGBA packed in 32-bit words (red
// in the low byte), rows top to bottom.
struct ImageLevel {
  int width = 0, height = 0;
  std::vector<std::uint32_t> words;

  const std::uint32_t* Row(int y) const { return words.data() + static_cast<std::size_t>(y) * width; }
};

// Decoded pixels of an image. Besides the full resolution it keeps halved
// copies (each texel the mean of four), so that an image drawn much smaller
// than it is can be filtered from a copy near its drawn size. Immutable once
// made, shared by handle; making one allocates.
class Image {
public:
  // From straight (not premultiplied) RGBA bytes, four per pixel.
  static std::shared_ptr<const Image> FromStraightRgba(int width, int height,
                                                       const std::uint8_t* rgba);

  int Width() const { return levels_[0].width; }
  int Height() const { return levels_[0].height; }
  bool Opaque() const { return opaque_; }
  const std::uint32_t* Row(int y) const { return levels_[0].Row(y); }

  // Level 0 is the full resolution, each next one half of the previous.
  int LevelCount() const { return static_cast<int>(levels_.size()); }
  const ImageLevel& Level(int i) const { return levels_[i]; }

private:
  bool opaque_ = true;
  std::vector<ImageLevel> levels_;
};

using ImageHandle = std::shared_ptr<const Image>;

} // namespace iplug::igraphics
