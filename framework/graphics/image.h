#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace iplug::igraphics {

// One resolution of an image: premultiplied RGBA packed in 32-bit words (red
// in the low byte), rows top to bottom.
struct ImageLevel {
  int mWidth = 0, mHeight = 0;
  std::vector<std::uint32_t> mWords;

  const std::uint32_t* Row(int y) const {
    return mWords.data() + static_cast<std::size_t>(y) * mWidth;
  }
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

  int Width() const { return mLevels[0].mWidth; }
  int Height() const { return mLevels[0].mHeight; }
  bool Opaque() const { return mOpaque; }
  const std::uint32_t* Row(int y) const { return mLevels[0].Row(y); }

  // Level 0 is the full resolution, each next one half of the previous.
  int LevelCount() const { return static_cast<int>(mLevels.size()); }
  const ImageLevel& Level(int i) const { return mLevels[i]; }

private:
  bool mOpaque = true;
  std::vector<ImageLevel> mLevels;
};

using ImageHandle = std::shared_ptr<const Image>;

} // namespace iplug::igraphics
