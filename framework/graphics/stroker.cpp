#include "framework/graphics/stroker.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

// The unit direction from a to b, and the distance.
Point Direction(Point a, Point b, float& length) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  length = static_cast<float>(len);
  return {static_cast<float>(dx / len), static_cast<float>(dy / len)};
}

// The normal on the left of travel in y-down coordinates.
Point Normal(Point d) {
  return {d.y, -d.x};
}

} // namespace

void Stroker::AddJoin(std::vector<Point>& side, Point p, Point d0, Point d1, float s, float reach) {
  const Point n0 = Normal(d0), n1 = Normal(d1);
  const float hw = mHalfWidth * s;
  const double cross = static_cast<double>(d0.x) * d1.y - static_cast<double>(d0.y) * d1.x;
  const double dot = static_cast<double>(d0.x) * d1.x + static_cast<double>(d0.y) * d1.y;
  const Point a{p.x + n0.x * hw, p.y + n0.y * hw};
  const Point b{p.x + n1.x * hw, p.y + n1.y * hw};
  if (std::fabs(cross) < 1e-6 && dot > 0) {
    side.push_back(a);
    return;
  }
  // Turning towards this side: the inner side of the join.
  const double towards = s * (static_cast<double>(n0.x) * d1.x + static_cast<double>(n0.y) * d1.y);
  if (towards > 0) {
    // The two offset lines cross hw tan(turn / 2) before the vertex along
    // each segment. While that stays within half of both segments (each
    // segment can give half of its length to the join at either end), the
    // crossing is the outline itself; a gentle curve of short segments then
    // costs one point a join instead of three.
    if (dot > 0 && mHalfWidth * std::fabs(cross) <= reach * (1.0 + dot)) {
      const double k = hw / (1.0 + dot);
      side.push_back({static_cast<float>(p.x + (n0.x + n1.x) * k),
                      static_cast<float>(p.y + (n0.y + n1.y) * k)});
      return;
    }
    side.push_back(a);
    side.push_back(p);
    side.push_back(b);
    return;
  }
  // Outer side: the miter is 1 / cos(turn / 2) widths long.
  const double cosHalf2 = 0.5 * (1.0 + dot);
  if (cosHalf2 > 1e-12 && 1.0 / std::sqrt(cosHalf2) <= mMiterLimit) {
    const double k = hw / (1.0 + dot);
    side.push_back(
        {static_cast<float>(p.x + (n0.x + n1.x) * k), static_cast<float>(p.y + (n0.y + n1.y) * k)});
  } else {
    side.push_back(a);
    side.push_back(b);
  }
}

void Stroker::Stroke(std::span<const Point> polyline, float width, Path& out, float miterLimit) {
  if (!(width > 0) || polyline.size() < 2)
    return;
  mHalfWidth = 0.5f * width;
  mMiterLimit = miterLimit;

  // Drop repeated points: they have no direction.
  mPoints.clear();
  for (const Point& p : polyline) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      continue;
    if (!mPoints.empty()) {
      const Point& q = mPoints.back();
      if (std::fabs(p.x - q.x) < 1e-5f && std::fabs(p.y - q.y) < 1e-5f)
        continue;
    }
    mPoints.push_back(p);
  }
  if (mPoints.size() < 2)
    return;

  mLeft.clear();
  mRight.clear();
  const std::size_t n = mPoints.size();
  float length = 0.f;
  Point d = Direction(mPoints[0], mPoints[1], length);
  Point nrm = Normal(d);
  mLeft.push_back({mPoints[0].x + nrm.x * mHalfWidth, mPoints[0].y + nrm.y * mHalfWidth});
  mRight.push_back({mPoints[0].x - nrm.x * mHalfWidth, mPoints[0].y - nrm.y * mHalfWidth});
  for (std::size_t i = 1; i + 1 < n; ++i) {
    float nextLength = 0.f;
    const Point d1 = Direction(mPoints[i], mPoints[i + 1], nextLength);
    const float reach = 0.5f * std::min(length, nextLength);
    AddJoin(mLeft, mPoints[i], d, d1, 1.f, reach);
    AddJoin(mRight, mPoints[i], d, d1, -1.f, reach);
    d = d1;
    length = nextLength;
  }
  nrm = Normal(d);
  const Point last = mPoints[n - 1];
  mLeft.push_back({last.x + nrm.x * mHalfWidth, last.y + nrm.y * mHalfWidth});
  mRight.push_back({last.x - nrm.x * mHalfWidth, last.y - nrm.y * mHalfWidth});

  out.BeginContour();
  for (const Point& p : mLeft)
    out.Add(p);
  for (auto it = mRight.rbegin(); it != mRight.rend(); ++it)
    out.Add(*it);
}

} // namespace iplug::igraphics
