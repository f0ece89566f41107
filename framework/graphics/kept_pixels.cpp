/*
 * Copies a rectangle of pixels while storing equal rows once. A first pass gives each row a stored
 * index, and a second copies the first occurrences, since only then is the height of mRows known.
 */
#include "framework/graphics/kept_pixels.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace iplug::igraphics {

KeptPixels::KeptPixels(const Pixmap& from, int left, int top, int width, int height)
    : mWidth(width) {
  if (width <= 0 || height <= 0) {
    mWidth = 0;
    return;
  }
  const auto bytes = 4 * static_cast<std::size_t>(width);
  const auto rowAt = [&](int y) {
    return std::string_view(reinterpret_cast<const char*>(from.Row(top + y) + 4 * left), bytes);
  };
  // Each distinct row once, in the order met; a row's first occurrence
  // stands for it.
  std::unordered_map<std::string_view, int> stored;
  std::vector<int> firstOf;
  mRowOf.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Keys are views into `from` and compare by content, so nothing is copied yet. Rows A, B, A
    // get indices 0, 1, 0, and firstOf becomes 0, 1.
    const auto [it, added] = stored.try_emplace(rowAt(y), static_cast<int>(firstOf.size()));
    if (added)
      firstOf.push_back(y);
    mRowOf[static_cast<std::size_t>(y)] = it->second;
  }
  mRows.Resize(width, static_cast<int>(firstOf.size()));
  for (std::size_t i = 0; i < firstOf.size(); ++i)
    std::memcpy(mRows.Row(static_cast<int>(i)), from.Row(top + firstOf[i]) + 4 * left, bytes);
}

} // namespace iplug::igraphics
