#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/graphics/path.h"

namespace iplug::igraphics {

// A clip rectangle in device pixels; its edges may fall inside pixels, which
// then count the part of their area that lies inside.
struct ClipBox {
  float l = 0.f, t = 0.f, r = 0.f, b = 0.f;

  bool Empty() const { return !(r > l && b > t); }
  ClipBox Intersect(const ClipBox& o) const {
    return {std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b)};
  }
  float ColumnFactor(int x) const { return Overlap(static_cast<float>(x), l, r); }
  float RowFactor(int y) const { return Overlap(static_cast<float>(y), t, b); }

private:
  static float Overlap(float p, float lo, float hi) {
    return std::clamp(std::min(p + 1.f, hi) - std::max(p, lo), 0.f, 1.f);
  }
};

// Coverage in [0, 1] as the byte that compositing uses.
inline std::uint8_t CoverageByte(float c) {
  return static_cast<std::uint8_t>(c * 255.f + 0.5f);
}

// Receives the coverage of one row: `coverage[i]`, 0 to 255, for pixel x + i.
class CoverageSink {
public:
  virtual void Row(int y, int x, int count, const std::uint8_t* coverage) = 0;
  // `count` pixels from x, all at the same coverage: the inside of a shape.
  // Sinks that can fill such a run faster override this; it must give the
  // same pixels as Row.
  virtual void Span(int y, int x, int count, std::uint8_t coverage) {
    std::uint8_t run[64];
    std::fill(run, run + 64, coverage);
    for (int i = 0; i < count; i += 64)
      Row(y, x + i, std::min(64, count - i), run);
  }

protected:
  ~CoverageSink() = default;
};

// Scan conversion by exact area coverage: every edge adds, to the cells it
// crosses, the signed area it covers; a running sum along the row then gives
// each pixel's covered fraction, and |sum| clamped to 1 is the non-zero
// coverage. Works on the path's bounds within the clip only. Keeps its
// buffers between shapes: allocates only while they grow.
class Rasterizer {
public:
  // Fills the path (device coordinates) inside `clip` and hands the covered
  // runs of each row to the sink, top to bottom, left to right; stretches
  // without coverage are skipped, short gaps inside a run are possible.
  void Fill(const Path& path, const ClipBox& clip, CoverageSink& sink);

private:
  // An axis-aligned rectangle needs no edges: its coverage is the product of
  // its horizontal and vertical overlap with each pixel (within the clip).
  bool FillRectangle(const Path& path, const ClipBox& clip, CoverageSink& sink);
  void AddEdge(float x0, float y0, float x1, float y1);
  void AddClampedEdge(float x0, float y0, float x1, float y1);
  void AddVerticalEdge(float x, float y0, float y1, float dir, int rowBegin, int rowEnd);
  void AddRowPiece(float* cells, std::uint64_t* bits, float xa, float xb, float dy);
  void AddWidePiece(float* cells, int first, int last, float lo, float hi, float dy);
  // Sums a block of cells into coverage bytes (scaled by the clip's
  // `rowFactor`) and clears them; `sum` carries the winding in and out.
  // Returns a bit per cell whose byte is not zero.
  static unsigned SumCells(float* cells, std::uint8_t* coverage, float rowFactor, float& sum);

  // Cells are scanned in blocks; a block that no edge touched has a whole
  // winding throughout, so it is skipped or filled without summing.
  static constexpr int kBlock = 16;

  int mWidth = 0, mHeight = 0;
  int mBlocksPerRow = 0, mWordsPerRow = 0;
  std::vector<float> mCells;           // (width_ + 2) per row
  std::vector<std::uint64_t> mTouched; // a bit per block of cells, per row
  std::vector<std::uint8_t> mCoverage;
};

} // namespace iplug::igraphics
