// Strokes: miter joins up to the limit of 10, bevels beyond, butt caps, arcs
// in degrees with 0 up and clockwise positive, long paths without holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"
#include "framework/support/coverage_fixture.h"

namespace iplug::igraphics {
namespace {

class Strokes : public CoverageFixture {
protected:
  void Polyline(std::initializer_list<Point> pts, float width) {
    mCanvas.BeginPath();
    bool first = true;
    for (const Point p : pts) {
      if (first)
        mCanvas.MoveTo(p);
      else
        mCanvas.LineTo(p);
      first = false;
    }
    mCanvas.StrokePath(kWhite, width);
  }
};

TEST_F(Strokes, RightAngleGetsASquareMiter) {
  Polyline({{4, 4}, {20, 4}, {20, 20}}, 4);
  Render(24, 24);
  EXPECT_EQ(Alpha(21, 2), 255); // the corner, which a bevel would cut off
  EXPECT_EQ(Alpha(22, 2), 0);
  EXPECT_EQ(Alpha(17, 6), 0); // inside the turn
  // Two bands meeting in a square corner: (4..22) x (2..6) and (18..22) x (6..20).
  EXPECT_EQ(SummedCoverage(), 18.0 * 4 + 4.0 * 14);
}

TEST_F(Strokes, MiterLimitOfTenSwitchesToBevel) {
  // Interior angles of 14 and 5 degrees: miters of 1 / sin(angle / 2) = 8.2
  // and 22.9 widths. The point 3 widths out along the tip direction lies in
  // the miter, but beyond a bevel.
  const auto tipCovered = [&](double interiorDegrees) {
    mCanvas.Clear();
    const double a = interiorDegrees * std::numbers::pi / 180.0;
    const Point v{60, 40};
    const Point to{static_cast<float>(v.x - 50 * std::cos(a)),
                   static_cast<float>(v.y + 50 * std::sin(a))};
    Polyline({{v.x - 50, v.y}, v, to}, 2);
    Render(120, 80);
    const double tx = v.x + 6 * std::cos(a / 2), ty = v.y - 6 * std::sin(a / 2);
    return Alpha(static_cast<int>(tx), static_cast<int>(ty));
  };
  EXPECT_GT(tipCovered(14), 64); // the tip narrows to a point 8.2 units out
  EXPECT_EQ(tipCovered(5), 0);
}

TEST_F(Strokes, ButtCapsEndAtTheEndPoints) {
  mCanvas.DrawLine(kWhite, {4, 8}, {12, 8}, 4);
  Render(16, 16);
  EXPECT_EQ(Alpha(3, 8), 0);
  EXPECT_EQ(Alpha(4, 8), 255);
  EXPECT_EQ(Alpha(11, 8), 255);
  EXPECT_EQ(Alpha(12, 8), 0);
  EXPECT_EQ(Alpha(8, 5), 0);
  EXPECT_EQ(Alpha(8, 6), 255);
  EXPECT_EQ(SummedCoverage(), 32.0);
}

TEST_F(Strokes, ArcAnglesStartUpAndTurnClockwise) {
  struct Case {
    float a0, a1;
    int coveredX, coveredY, emptyX, emptyY;
  };
  for (const Case c : {Case{-10, 10, 32, 12, 52, 32}, Case{80, 100, 52, 32, 32, 12},
                       Case{170, 190, 32, 52, 12, 32}, Case{-100, -80, 12, 32, 32, 52},
                       Case{10, -10, 32, 12, 52, 32} /* reversed ends, same arc */}) {
    mCanvas.Clear();
    mCanvas.StrokeArc(kWhite, {32.5f, 32.5f}, 20, c.a0, c.a1, 4);
    Render(64, 64);
    EXPECT_EQ(Alpha(c.coveredX, c.coveredY), 255) << c.a0 << " to " << c.a1;
    EXPECT_EQ(Alpha(c.emptyX, c.emptyY), 0) << c.a0 << " to " << c.a1;
  }
}

TEST_F(Strokes, ArcBandHasTheSectorArea) {
  mCanvas.StrokeArc(kWhite, {50, 50}, 40, -135, 84.375f, 5);
  Render(100, 100, 1.f);
  const double sweep = (84.375 + 135) * std::numbers::pi / 180.0;
  const double area = 0.5 * sweep * (42.5 * 42.5 - 37.5 * 37.5);
  EXPECT_NEAR(SummedCoverage(), area, area * 0.002);
}

TEST_F(Strokes, LongSmoothPathCoversLengthTimesWidth) {
  // 720 points of a wave: no holes at the joins and no double coverage.
  for (const float width : {1.3f, 2.6f, 3.8f}) {
    mCanvas.Clear();
    mCanvas.BeginPath();
    double length = 0;
    Point previous{};
    for (int i = 0; i < 720; ++i) {
      const Point p{10.f + i * (780.f / 719.f), 60.f + 30.f * std::sin(i * 0.03f)};
      if (i == 0)
        mCanvas.MoveTo(p);
      else {
        mCanvas.LineTo(p);
        length += std::hypot(p.x - previous.x, p.y - previous.y);
      }
      previous = p;
    }
    mCanvas.StrokePath(kWhite, width);
    Render(800, 120);
    EXPECT_NEAR(SummedCoverage(), length * width, length * width * 0.005) << "width " << width;
  }
}

TEST_F(Strokes, ZigZagWithSharpTurnsLeavesNoHoles) {
  // Every point of the centre line of a stroke is covered.
  mCanvas.BeginPath();
  mCanvas.MoveTo({5, 40});
  for (int i = 1; i < 30; ++i)
    mCanvas.LineTo({5.f + 3.f * i, i % 2 ? 10.f : 40.f});
  mCanvas.StrokePath(kWhite, 3.8f);
  Render(100, 50);
  for (int i = 0; i < 29; ++i)
    for (int k = 1; k < 10; ++k) {
      const float t = k / 10.f;
      const float x = 5.f + 3.f * (i + t), y = i % 2 ? 10.f + 30.f * t : 40.f - 30.f * t;
      ASSERT_EQ(Alpha(static_cast<int>(x), static_cast<int>(y)), 255) << x << "," << y;
    }
}

// A long curve redrawn in a narrow strip (as a sliding plot redraws its
// newest columns) gives there what the whole curve's rendering gives: the
// parts left out never reach the strip, miters of sharp turns just outside
// it included, at a fractional scale and under a rotation.
TEST_F(Strokes, ANarrowClipShowsWhatTheWholeStrokeShowsThere) {
  mCanvas.BeginPath();
  mCanvas.MoveTo({4, 60});
  for (int i = 1; i < 400; ++i) {
    // A wave with a sharp spike every 23 points and a loop back to the left.
    const float x = 4.f + i * 0.6f - (i > 300 ? (i - 300) * 1.5f : 0.f);
    const float y = 60.f + 25.f * std::sin(i * 0.05f) + (i % 23 == 0 ? -30.f : 0.f);
    mCanvas.LineTo({x, y});
    // Now and then a narrow spike to the right, whose miter reaches about
    // seven widths beyond its tip.
    if (i % 37 == 0) {
      mCanvas.LineTo({x + 8.f, y + 1.2f});
      mCanvas.LineTo({x, y + 2.4f});
    }
  }
  mCanvas.StrokePath(kWhite, 3.f);
  for (const float degrees : {0.f, 7.f}) {
    SCOPED_TRACE(degrees);
    Canvas rotated;
    rotated.Translate(20, 0);
    rotated.Rotate(degrees);
    // The same path under the transform.
    const auto& list = mCanvas.List();
    rotated.BeginPath();
    const auto vertices = list.Path(list.Commands().back());
    for (const auto& v : vertices) {
      if (v.move)
        rotated.MoveTo(v.p);
      else
        rotated.LineTo(v.p);
    }
    rotated.StrokePath(kWhite, 3.f);
    Pixmap whole(400, 200), strip(400, 200);
    mRenderer.Render(rotated.List(), whole, 1.5f);
    for (float left = 3.3f; left < 390.f; left += 17.9f) {
      strip.Fill({0, 0, 0, 0});
      mRenderer.Render(rotated.List(), strip, 1.5f, {left, 0.f, left + 4.4f, 200.f}, 0,
                       rotated.List().Size());
      for (int y = 0; y < 200; ++y)
        for (int x = static_cast<int>(left) + 1; x < static_cast<int>(left + 4.4f); ++x)
          ASSERT_EQ(strip.Pixel(x, y)[3], whole.Pixel(x, y)[3]) << x << "," << y;
    }
  }
}

// Whether q lies in the convex polygon (either winding).
bool InConvex(const std::array<Point, 4>& poly, double qx, double qy) {
  int sign = 0;
  const Point* prev = &poly.back();
  for (const Point& p : poly) {
    const double c = (p.x - prev->x) * (qy - prev->y) - (p.y - prev->y) * (qx - prev->x);
    const int s = c > 0 ? 1 : c < 0 ? -1 : 0;
    if (s != 0 && sign != 0 && s != sign)
      return false;
    sign = s != 0 ? s : sign;
    prev = &p;
  }
  return true;
}

TEST_F(Strokes, SteepShortSegmentsCoverTheirUnionOnce) {
  // The fall of a history curve after a peak: points 1.11 units apart, each
  // 2 to 7 units lower than the last. Each pixel must carry the area of the
  // union of the segments' bands and the miters on the outer side of the
  // joins, counted once where neighbouring bands overlap. Reference: 16 x 16
  // samples a pixel.
  std::vector<Point> pts;
  unsigned seed = 12345;
  float y = 4;
  for (int i = 0; i < 20; ++i) {
    pts.push_back({4.f + 1.11f * i, y});
    seed = seed * 1103515245u + 12345u;
    y += 2.f + static_cast<float>(seed >> 16 & 1023) / 205.f;
  }
  const int w = 32, h = static_cast<int>(y) + 4;
  for (const float width : {3.8f, 1.4f}) {
    mCanvas.Clear();
    mCanvas.BeginPath();
    mCanvas.MoveTo(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i)
      mCanvas.LineTo(pts[i]);
    mCanvas.StrokePath(kWhite, width);
    Render(w, h);
    // The union's convex pieces: each segment's band, each join's miter.
    const float hw = width / 2;
    const auto normal = [&](std::size_t i) {
      const float dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
      const float len = std::hypot(dx, dy);
      return Point{dy / len * hw, -dx / len * hw};
    };
    std::vector<std::array<Point, 4>> pieces;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Point a = pts[i], b = pts[i + 1], n = normal(i);
      pieces.push_back({{{a.x + n.x, a.y + n.y},
                         {b.x + n.x, b.y + n.y},
                         {b.x - n.x, b.y - n.y},
                         {a.x - n.x, a.y - n.y}}});
      if (i == 0)
        continue;
      // The join at a, on its outer side (these turns are far from the
      // miter limit).
      const Point n0 = normal(i - 1);
      const float side = n0.x * n.y - n0.y * n.x > 0 ? 1.f : -1.f;
      const float k = side / (1.f + (n0.x * n.x + n0.y * n.y) / (hw * hw));
      pieces.push_back({{a,
                         {a.x + side * n0.x, a.y + side * n0.y},
                         {a.x + (n0.x + n.x) * k, a.y + (n0.y + n.y) * k},
                         {a.x + side * n.x, a.y + side * n.y}}});
    }
    const auto inside = [&](double qx, double qy) {
      for (const auto& piece : pieces)
        if (InConvex(piece, qx, qy))
          return true;
      return false;
    };
    double worst = 0;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        int in = 0;
        for (int j = 0; j < 16; ++j)
          for (int i = 0; i < 16; ++i)
            in += inside(px + (i + 0.5) / 16, py + (j + 0.5) / 16);
        worst = std::max(worst, std::fabs(Alpha(px, py) - in * 255.0 / 256.0));
      }
    EXPECT_LE(worst, 6.0) << "width " << width;
  }
}

// A curve whose points only move rightward (a history of peaks) changes
// nothing more than half its width left of its last point when points are
// added after it, nor right of its first point when points go from its
// start: miters, however long, point up or down there. Steep jumps, sharp
// spikes near and beyond the miter limit, and gentle stretches. (Within one
// level: the sums of a shape's cells round differently with its bounds.)
TEST_F(Strokes, ARightwardCurveReachesHalfItsWidthSideways) {
  std::vector<Point> pts;
  unsigned seed = 2024;
  for (int i = 0; i < 120; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = seed >> 16;
    const float y = i % 9 == 4 ? 8.f : i % 5 == 0 ? 150.f + (r & 7) : 40.f + (r % 1200) / 10.f;
    pts.push_back({4.f + 1.11f * i, y});
  }
  const auto render = [&](std::size_t from, std::size_t to, float width, float scale) {
    mCanvas.Clear();
    mCanvas.BeginPath();
    mCanvas.MoveTo(pts[from]);
    for (std::size_t i = from + 1; i < to; ++i)
      mCanvas.LineTo(pts[i]);
    mCanvas.StrokePath(kWhite, width);
    Render(static_cast<int>(150 * scale), static_cast<int>(170 * scale), scale);
    return mPixmap;
  };
  for (const float width : {3.8f, 1.7f, 1.4f})
    for (const float scale : {1.f, 1.5f}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " scale " << scale);
      const float hw = width / 2;
      const Pixmap whole = render(0, pts.size(), width, scale);
      for (std::size_t cut = 20; cut + 20 < pts.size(); cut += 7) {
        // Points after `cut` added; points before it gone.
        const Pixmap head = render(0, cut + 1, width, scale);
        const Pixmap tail = render(cut, pts.size(), width, scale);
        const int left = static_cast<int>(std::floor((pts[cut].x - hw) * scale));
        const int right = static_cast<int>(std::ceil((pts[cut].x + hw) * scale));
        for (int y = 0; y < whole.Height(); ++y) {
          for (int x = 0; x < left; ++x)
            ASSERT_NEAR(head.Pixel(x, y)[3], whole.Pixel(x, y)[3], 1)
                << cut << ": " << x << "," << y;
          for (int x = right; x < whole.Width(); ++x)
            ASSERT_NEAR(tail.Pixel(x, y)[3], whole.Pixel(x, y)[3], 1)
                << cut << ": " << x << "," << y;
        }
      }
    }
}

TEST_F(Strokes, RoundedRectangleStrokeSitsOnTheOutline) {
  // Width 2 centred on (10, 10, 30, 20): 1 unit outside and 1 inside.
  mCanvas.StrokeRoundRect(kWhite, {10, 10, 30, 20}, 3, 2);
  Render(40, 30);
  EXPECT_EQ(Alpha(20, 9), 255);
  EXPECT_EQ(Alpha(20, 10), 255);
  EXPECT_EQ(Alpha(20, 8), 0);
  EXPECT_EQ(Alpha(20, 11), 0);
  EXPECT_EQ(Alpha(9, 15), 255);
  EXPECT_EQ(Alpha(30, 15), 255);
  EXPECT_EQ(Alpha(31, 15), 0);
  EXPECT_LT(Alpha(9, 9), 64); // the rounded corner
}

} // namespace
} // namespace iplug::igraphics
