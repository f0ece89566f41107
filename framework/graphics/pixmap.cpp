#include "framework/graphics/pixmap.h"

#include <algorithm>
#include <cstring>

namespace iplug::igraphics {

void Pixmap::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
}

void Pixmap::Fill(Color c) {
  const std::uint32_t word = PremultipliedWord(c);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], bytes, 4);
}

} // namespace iplug::igraphics
