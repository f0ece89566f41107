#pragma once

#include <span>
#include <vector>

#include "framework/graphics/geometry.h"
#include "framework/graphics/path.h"

namespace iplug::igraphics {

// Turns an open polyline into the outline of its stroke: miter joins (a
// bevel where the miter would be longer than `miterLimit` times the width)
// and butt caps. The outline is one contour, the left side forward and the
// right side back. The inner side of a join passes through the crossing of
// the two offset lines where that lies within both segments, else through
// the vertex, so that the non-zero fill covers the whole stroke. Fewer than two distinct
// points, or a width that is not positive, gives nothing.
// Keeps scratch buffers: allocates only while they grow.
class Stroker {
public:
  static constexpr float kDefaultMiterLimit = 10.f;

  void Stroke(std::span<const Point> polyline, float width, Path& out,
              float miterLimit = kDefaultMiterLimit);

private:
  // `reach`: how far along either segment the join may take the outline.
  void AddJoin(std::vector<Point>& side, Point p, Point d0, Point d1, float sideSign, float reach);

  std::vector<Point> mPoints, mLeft, mRight;
  float mHalfWidth = 0.f, mMiterLimit = kDefaultMiterLimit;
};

} // namespace iplug::igraphics
