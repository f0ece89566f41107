#include "framework/graphics/pixmap.h"

#include <algorithm>
#include <cstring>

namespace iplug::igraphics {

void Pixmap::Resize(int width, int height) {
  mWidth = std::max(width, 0);
  mHeight = std::max(height, 0);
  const std::size_t bytes = static_cast<std::size_t>(mWidth) * mHeight * 4;
  // Memory goes back when the pixmap shrank a lot (an editor made small
  // again after a large size); small changes keep it for the next growth.
  if (mPixels.capacity() / 2 > bytes)
    std::vector<std::uint8_t>().swap(mPixels);
  mPixels.assign(bytes, 0);
}

void Pixmap::Fill(Color c) {
  const std::uint32_t word = PremultipliedWord(c);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  for (std::size_t i = 0; i < mPixels.size(); i += 4)
    std::memcpy(&mPixels[i], bytes, 4);
}

} // namespace iplug::igraphics
