#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/pixmap.h"

namespace iplug::igraphics {

// Device pixels kept from a rendering, to be copied back as they are. A row
// that repeats an earlier one is stored once: a kept background of plain
// rows crossed by a few lines costs a few rows of memory instead of a
// picture's worth.
class KeptPixels {
public:
  KeptPixels() = default;
  // All of `from`.
  explicit KeptPixels(const Pixmap& from) : KeptPixels(from, 0, 0, from.Width(), from.Height()) {}
  // The rectangle of `from` at (left, top), `width` x `height` pixels,
  // which lies inside it.
  KeptPixels(const Pixmap& from, int left, int top, int width, int height);

  int Width() const { return mWidth; }
  int Height() const { return static_cast<int>(mRowOf.size()); }
  const std::uint8_t* Row(int y) const { return mRows.Row(mRowOf[static_cast<std::size_t>(y)]); }
  const std::uint8_t* Pixel(int x, int y) const { return Row(y) + 4 * x; }
  // Rows held in memory.
  int StoredRows() const { return mRows.Height(); }

private:
  int mWidth = 0;
  std::vector<int> mRowOf; // row y is stored row mRowOf[y]
  Pixmap mRows;
};

} // namespace iplug::igraphics
