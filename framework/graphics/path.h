#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/graphics/geometry.h"

namespace iplug::igraphics {

// Polygons to fill: contours of points, each implicitly closed, filled with
// the non-zero winding rule. Shapes and strokes are turned into this form
// (already flattened) before rasterizing. Appending may allocate; Clear keeps
// the capacity, so a path reused per frame stops allocating.
class Path {
public:
  void Clear() {
    mPoints.clear();
    mStarts.clear();
  }
  void BeginContour() { mStarts.push_back(static_cast<std::uint32_t>(mPoints.size())); }
  void Add(Point p) { mPoints.push_back(p); }
  void Add(float x, float y) { mPoints.push_back({x, y}); }

  std::size_t ContourCount() const { return mStarts.size(); }
  std::span<const Point> Contour(std::size_t i) const {
    const std::size_t end = i + 1 < mStarts.size() ? mStarts[i + 1] : mPoints.size();
    return {mPoints.data() + mStarts[i], end - mStarts[i]};
  }
  std::span<const Point> Points() const { return mPoints; }
  void Transform(const igraphics::Transform& t, std::size_t fromPoint = 0) {
    for (std::size_t i = fromPoint; i < mPoints.size(); ++i)
      mPoints[i] = t.Apply(mPoints[i]);
  }
  // Reverses the points from `firstPoint` on (the last contour, turned into a hole).
  void ReverseFrom(std::size_t firstPoint) {
    std::reverse(mPoints.begin() + static_cast<std::ptrdiff_t>(firstPoint), mPoints.end());
  }
  bool Empty() const { return mPoints.empty(); }

private:
  std::vector<Point> mPoints;
  std::vector<std::uint32_t> mStarts;
};

} // namespace iplug::igraphics
