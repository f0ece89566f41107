// Rendered coverage against an independent reference: for convex shapes the
// covered part of each pixel is integrated column by column (exact in y,
// 256 midpoints in x). Every pixel must be within 1/255 of it, plus the
// rounding of both to 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {
namespace {

// Opaque white on a cleared pixmap makes the alpha byte of a pixel its coverage times 255, which
// is what the tests here read.
constexpr Color kWhite{255, 255, 255, 255};

// The shape's extent [top, bottom] on the vertical line at x (device
// pixels); empty when top >= bottom.
using Extent = std::function<std::pair<double, double>(double x)>;

// Averages, over 256 vertical lines through the pixel, the length of the extent that falls between
// py and py + 1. An extent from 2.25 to 5 gives row 2 min(5, 3) - max(2.25, 2) = 0.75. One
// interval per line is all an Extent can hold, so a shape with a hole needs two calls.
double ReferenceCoverage(const Extent& extent, int px, int py) {
  constexpr int kSteps = 256;
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) {
    const auto [top, bottom] = extent(px + (i + 0.5) / kSteps);
    sum += std::max(0.0, std::min(bottom, py + 1.0) - std::max(top, static_cast<double>(py)));
  }
  return sum / kSteps;
}

// The canvas is in canvas units, but extent must already be multiplied by scale, since it is asked
// about device pixels.
void ExpectMatches(const Canvas& canvas, float scale, int size, const Extent& extent) {
  Pixmap out(size, size);
  Renderer().Render(canvas.List(), out, scale);
  double worst = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double expected = 255.0 * ReferenceCoverage(extent, x, y);
      const double error = std::fabs(out.Pixel(x, y)[3] - expected);
      worst = std::max(worst, error);
      // The reference stays a double, so 1.5 leaves one level of error plus half a level for
      // rounding the rendered byte. A failure returns from this helper, not from the calling test,
      // whose remaining cases still run.
      ASSERT_LE(error, 1.5) << "pixel " << x << "," << y << " expected " << expected;
    }
  ::testing::Test::RecordProperty("worst", std::to_string(worst));
}

// d is the squared half chord at x. For a circle at (20, 20) with radius 5, x = 23 gives d = 25 -
// 9 = 16 and the extent 16 to 24. Lines that miss the circle get an empty extent, which also keeps
// the root off negative numbers.
std::pair<double, double> CircleExtent(double x, double cx, double cy, double r) {
  const double d = r * r - (x - cx) * (x - cx);
  if (d <= 0)
    return {0, 0};
  return {cy - std::sqrt(d), cy + std::sqrt(d)};
}

TEST(Reference, FilledCircles) {
  struct Case {
    float cx, cy, r, scale;
  };
  for (const Case c :
       {Case{20, 20, 15, 1.f}, Case{19.3f, 20.6f, 6.2f, 1.f}, Case{14, 13.25f, 11, 1.5f},
        Case{30, 30, 27, 0.65f}, Case{20, 20, 1.2f, 1.f}}) {
    SCOPED_TRACE(testing::Message()
                 << "circle " << c.cx << "," << c.cy << " r " << c.r << " scale " << c.scale);
    Canvas canvas;
    canvas.FillCircle(kWhite, {c.cx, c.cy}, c.r);
    ExpectMatches(canvas, c.scale, 42, [&](double x) {
      return CircleExtent(x, c.cx * c.scale, c.cy * c.scale, c.r * c.scale);
    });
  }
}

TEST(Reference, RoundedRectangles) {
  struct Case {
    Rect r;
    float radius, scale;
  };
  for (const Case c : {Case{{3, 4, 37, 30}, 9, 1.f}, Case{{2.3f, 5.7f, 22.1f, 19.4f}, 3, 1.5f},
                       Case{{5, 5, 25, 15}, 20, 1.f} /* radius clamped to 5 */}) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " scale " << c.scale);
    Canvas canvas;
    canvas.FillRoundRect(kWhite, c.r, c.radius);
    const double s = c.scale;
    const double l = c.r.l * s, t = c.r.t * s, r = c.r.r * s, b = c.r.b * s;
    // The same clamp the renderer has to apply: the last case is 20 x 10 units, so its radius of
    // 20 becomes 5 and the ends are half circles.
    const double rad = std::min<double>(c.radius, 0.5 * std::min(c.r.W(), c.r.H())) * s;
    ExpectMatches(canvas, c.scale, 42, [&](double x) -> std::pair<double, double> {
      if (x <= l || x >= r)
        return {0, 0};
      // Picks the centre of the nearer corner arc; between the arcs cx equals x and the inset is
      // 0. In the first case x = 6 gives cx = 12, dx = -6 and an inset of 9 - sqrt(45), about
      // 2.29.
      const double cx = std::clamp(x, l + rad, r - rad);
      const double dx = x - cx;
      const double inset = rad - std::sqrt(std::max(0.0, rad * rad - dx * dx));
      return {t + inset, b - inset};
    });
  }
}

TEST(Reference, TrianglesAndRotatedRectangles) {
  {
    Canvas canvas;
    canvas.FillTriangle(kWhite, {3.2f, 35.5f}, {36.7f, 4.1f}, {36.7f, 35.5f});
    ExpectMatches(canvas, 1.f, 40, [](double x) -> std::pair<double, double> {
      if (x <= 3.2 || x >= 36.7)
        return {0, 0};
      // The bottom is flat and the right side upright, so the slanted edge alone needs a formula:
      // 35.5 at x = 3.2, falling to 4.1 at x = 36.7.
      const double top = 35.5 + (x - 3.2) * (4.1 - 35.5) / (36.7 - 3.2);
      return {top, 35.5};
    });
  }
  {
    // A square turned by 45 degrees about its centre is a diamond.
    Canvas canvas;
    // Translating before rotating makes (20, 20) the centre of the turn; the other order would
    // swing the square's centre round the canvas origin.
    canvas.Translate(20, 20);
    canvas.Rotate(45);
    canvas.FillRoundRect(kWhite, {-10, -10, 10, 10}, 0);
    const double h = 10 * std::sqrt(2.0);
    ExpectMatches(canvas, 1.f, 40, [&](double x) -> std::pair<double, double> {
      // Beyond the left and right tips half is negative, so top exceeds bottom and the reference
      // counts nothing.
      const double half = h - std::fabs(x - 20);
      return {20 - half, 20 + half};
    });
  }
}

TEST(Reference, FullRingIsTheDifferenceOfTwoCircles) {
  // Not convex, so the coverage of the ring is the outer disc's less the inner one's.
  Canvas outer, inner, ring;
  outer.FillCircle(kWhite, {20, 20}, 17);
  inner.FillCircle(kWhite, {20, 20}, 12);
  // Radius 14.5 and width 5 put the band between 12 and 17, the radii of the two discs.
  ring.StrokeArc(kWhite, {20, 20}, 14.5f, 0, 360, 5);
  Pixmap a(40, 40), b(40, 40), c(40, 40);
  Renderer().Render(outer.List(), a, 1.f);
  Renderer().Render(inner.List(), b, 1.f);
  Renderer().Render(ring.List(), c, 1.f);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // A line through the hole meets the ring in two pieces, so the discs are integrated apart
      // and subtracted; that is valid because the inner one lies wholly inside the outer.
      const double o =
          ReferenceCoverage([](double px) { return CircleExtent(px, 20, 20, 17); }, x, y);
      const double i =
          ReferenceCoverage([](double px) { return CircleExtent(px, 20, 20, 12); }, x, y);
      ASSERT_NEAR(c.Pixel(x, y)[3], 255.0 * (o - i), 2.0) << x << "," << y;
    }
}

} // namespace
} // namespace iplug::igraphics
