/*
 * Builds closed outlines of straight edges for rectangles, circles, arc bands and triangles.
 * ArcSegments picks the number of chords from the radius in device pixels, and AreaRadius moves
 * the chord corners slightly outward to keep the curve's area. Forward rectangles and circles run
 * clockwise on a y-down screen, so a reversed one inside another cuts a hole under a non-zero
 * fill. To reverse, a function notes the point count before beginning its contour and passes it on
 * at the end.
 */
#include "framework/graphics/shapes.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest distance, in device pixels, between a chord and its curve. With
// the area-keeping radius the polygon strays half of it either side, which
// keeps edge pixels within 1/255 of their true coverage.
constexpr double kTolerance = 0.005;

// Radius for the chord corners that gives the polygon the curve's area.
double AreaRadius(double radius, double stepRadians) {
  if (stepRadians <= 1e-9)
    return radius;
  // A chord's triangle has area R² sin(step) / 2 and its sector r² step / 2; equating them gives
  // this factor. At 45 degrees it is sqrt(0.7854 / 0.7071), about 1.054. Only steps below 180
  // degrees give a usable result.
  return radius * std::sqrt(stepRadians / std::sin(stepRadians));
}

void ReverseLastContour(Path& path, std::size_t first) {
  path.ReverseFrom(first);
}

// Appends the points of an arc from a0 to a1 degrees, including both ends.
void AppendArcPoints(Path& path, Point c, double radius, double a0, double a1,
                     double pixelsPerUnit) {
  const int n = ArcSegments(static_cast<float>(radius), std::fabs(a1 - a0), pixelsPerUnit);
  // Negative when a1 lies before a0, which walks the arc backwards; AppendArcBand's inner edge
  // relies on this.
  const double step = (a1 - a0) / n;
  const double rr = AreaRadius(radius, std::fabs(step) * kPi / 180.0);
  for (int i = 0; i <= n; ++i) {
    const double a = (a0 + step * i) * (kPi / 180.0);
    // The ends stay on the true radius so that butt ends and corners meet.
    const double r = (i == 0 || i == n) ? radius : rr;
    path.Add(static_cast<float>(c.x + r * std::sin(a)), static_cast<float>(c.y - r * std::cos(a)));
  }
}

} // namespace

int ArcSegments(float radius, double sweepDegrees, double pixelsPerUnit) {
  const double r = std::fabs(radius) * pixelsPerUnit;
  const double sweep = std::fabs(sweepDegrees) * kPi / 180.0;
  if (r <= kTolerance || sweep <= 0)
    return 1;
  // A chord spanning s strays r (1 - cos(s / 2)) from its arc; this solves for s at the tolerance.
  // With r = 100 the step is about 0.02 radians, so a full circle takes 315 chords.
  const double step = 2.0 * std::acos(1.0 - kTolerance / r);
  const int n = static_cast<int>(std::ceil(sweep / step));
  return std::clamp(n, 2, 8192);
}

void AppendRect(Path& path, const Rect& r, bool reverse) {
  const std::size_t first = path.Points().size();
  path.BeginContour();
  path.Add(r.l, r.t);
  path.Add(r.r, r.t);
  path.Add(r.r, r.b);
  path.Add(r.l, r.b);
  if (reverse)
    ReverseLastContour(path, first);
}

void AppendRoundRect(Path& path, const Rect& r, float radius, double pixelsPerUnit, bool reverse) {
  if (!r.HasArea())
    return;
  // More than half the shorter side would make corners overlap: a 40 x 20 rectangle caps the
  // radius at 10.
  const float rad = std::clamp(radius, 0.f, 0.5f * std::min(r.W(), r.H()));
  if (rad * pixelsPerUnit < 0.05) {
    AppendRect(path, r, reverse);
    return;
  }
  const std::size_t first = path.Points().size();
  path.BeginContour();
  AppendArcPoints(path, {r.r - rad, r.t + rad}, rad, 0, 90, pixelsPerUnit);
  AppendArcPoints(path, {r.r - rad, r.b - rad}, rad, 90, 180, pixelsPerUnit);
  AppendArcPoints(path, {r.l + rad, r.b - rad}, rad, 180, 270, pixelsPerUnit);
  AppendArcPoints(path, {r.l + rad, r.t + rad}, rad, 270, 360, pixelsPerUnit);
  if (reverse)
    ReverseLastContour(path, first);
}

void AppendCircle(Path& path, Point centre, float radius, double pixelsPerUnit, bool reverse) {
  if (!(radius > 0))
    return;
  const int n = std::max(ArcSegments(radius, 360, pixelsPerUnit), 8);
  const double step = 2.0 * kPi / n;
  const double rr = AreaRadius(radius, step);
  const std::size_t first = path.Points().size();
  path.BeginContour();
  for (int i = 0; i < n; ++i) {
    const double a = step * i;
    path.Add(static_cast<float>(centre.x + rr * std::sin(a)),
             static_cast<float>(centre.y - rr * std::cos(a)));
  }
  if (reverse)
    ReverseLastContour(path, first);
}

void AppendArcBand(Path& path, Point centre, float inner, float outer, float a0, float a1,
                   double pixelsPerUnit) {
  if (!(outer > 0) || !(outer > inner))
    return;
  if (a1 < a0)
    std::swap(a0, a1);
  if (!(a1 > a0))
    return;
  inner = std::max(inner, 0.f);
  if (a1 - a0 >= 360.f) {
    AppendCircle(path, centre, outer, pixelsPerUnit);
    if (inner > 0)
      AppendCircle(path, centre, inner, pixelsPerUnit, true);
    return;
  }
  // Out along the outer arc and back along the inner one; the edges joining them are the butt
  // ends. Without an inner radius the centre closes a pie slice.
  path.BeginContour();
  AppendArcPoints(path, centre, outer, a0, a1, pixelsPerUnit);
  if (inner > 0)
    AppendArcPoints(path, centre, inner, a1, a0, pixelsPerUnit);
  else
    path.Add(centre);
}

void AppendTriangle(Path& path, Point a, Point b, Point c) {
  path.BeginContour();
  path.Add(a);
  path.Add(b);
  path.Add(c);
}

} // namespace iplug::igraphics
