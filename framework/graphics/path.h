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
    points_.clear();
    starts_.clear();
  }
  void BeginContour() { starts_.push_back(static_cast<std::uint32_t>(points_.size())); }
  void Add(Point p) { points_.push_back(p); }
  void Add(float x, float y) { points_.push_back({x, y}); }

  std::size_t ContourCount() const { return starts_.size(); }
  std::span<const Point> Contour(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : points_.size();
    return {points_.data() + starts_[i], end - starts_[i]};
  }
  std::span<const Point> Points() const { return points_; }
  void Transform(const igraphics::Transform& t, std::size_t fromPoint = 0) {
    for (std::size_t i = fromPoint; i < points_.size(); ++i) points_[i] = t.Apply(points_[i]);
  }
  // Reverses the points from `firstPoint` on (the last contour, turned into a hole).
  void ReverseFrom(std::size_t firstPoint) {
    std::reverse(points_.begin() + static_cast<std::ptrdiff_t>(firstPoint), points_.end());
  }
  bool Empty() const { return points_.empty(); }

private:
  std::vector<Point> points_;
  std::vector<std::uint32_t> starts_;
};

} // namespace iplug::igraphics
