// Anti-aliasing by area: coverage measured as the alpha that opaque white
// leaves on a transparent pixmap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"
#include "framework/support/coverage_fixture.h"

namespace iplug::igraphics {
namespace {

using Coverage = CoverageFixture;

TEST_F(Coverage, CircleAreaWithinHalfPercent) {
  struct Case {
    float cx, cy, r, scale;
  };
  for (const Case c :
       {Case{32, 32, 20, 1.f}, Case{30.3f, 29.7f, 7.25f, 1.f}, Case{40, 40, 2.5f, 1.f},
        Case{31.5f, 32.25f, 20, 1.5f}, Case{50, 50, 43, 0.65f}}) {
    // The canvas keeps what was drawn, so without clearing, the previous circle would add to this
    // one's sum.
    mCanvas.Clear();
    mCanvas.FillCircle(kWhite, {c.cx, c.cy}, c.r);
    Render(100, 100, c.scale);
    // Area grows with the square of the scale: radius 20 at 1.5 becomes 30, about 2827 pixels,
    // with a tolerance of about 14.
    const double r = c.r * c.scale;
    const double expected = std::numbers::pi * r * r;
    EXPECT_NEAR(SummedCoverage(), expected, expected * 0.005)
        << "r " << c.r << " scale " << c.scale;
  }
}

TEST_F(Coverage, IntegerRectangleHasHardEdges) {
  mCanvas.FillRoundRect(kWhite, {3, 4, 13, 9}, 0);
  Render(16, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // Pixel x spans x to x + 1, so the right and bottom edges are exclusive: column 12 is full
      // and column 13 empty.
      const bool inside = x >= 3 && x < 13 && y >= 4 && y < 9;
      ASSERT_EQ(Alpha(x, y), inside ? 255 : 0) << x << "," << y;
    }
}

TEST_F(Coverage, HalfPixelEdgesCoverHalf) {
  mCanvas.FillRoundRect(kWhite, {2.5f, 2, 6, 4.5f}, 0);
  Render(8, 8);
  EXPECT_EQ(Alpha(2, 2), 128); // half of 255, rounded
  EXPECT_EQ(Alpha(3, 4), 128);
  // Half covered in both directions: 255 * 0.25 = 63.75, rounded to 64.
  EXPECT_EQ(Alpha(2, 4), 64); // a quarter
  EXPECT_EQ(Alpha(4, 3), 255);
  EXPECT_EQ(Alpha(6, 3), 0);
}

TEST_F(Coverage, UnitLineAtHalfPixelCoversOneRow) {
  // A width of 1 around y 5.5 spans exactly 5 to 6. The ends are flat, so nothing spills past x 2
  // or 12.
  mCanvas.DrawLine(kWhite, {2, 5.5f}, {12, 5.5f}, 1);
  mCanvas.DrawLine(kWhite, {8.5f, 7}, {8.5f, 11}, 1);
  Render(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool row = y == 5 && x >= 2 && x < 12;
      const bool column = x == 8 && y >= 7 && y < 11;
      ASSERT_EQ(Alpha(x, y), row || column ? 255 : 0) << x << "," << y;
    }
}

TEST_F(Coverage, OverlappingContoursCountOnceAndHolesStayEmpty) {
  // Two strokes over each other: non-zero, never more than full coverage.
  mCanvas.DrawLine(kWhite, {0, 4}, {16, 4}, 4);
  mCanvas.DrawLine(Color{255, 255, 255, 255}, {8, 0}, {8, 16}, 4);
  // A rounded rectangle's stroke leaves its inside empty.
  mCanvas.StrokeRoundRect(kWhite, {20, 2, 40, 14}, 3, 2);
  Render(48, 16);
  EXPECT_EQ(Alpha(8, 4), 255);
  EXPECT_EQ(Alpha(30, 8), 0);
  // Row 8 lies between the rounded corners, which end at y 5 and 11, so the band's edges are
  // straight here.
  EXPECT_EQ(Alpha(20, 8), 255); // the band (19..21) covers pixel 20 fully
  EXPECT_EQ(Alpha(19, 8), 255);
  EXPECT_EQ(Alpha(21, 8), 0);
}

TEST_F(Coverage, ClipRectangleCutsAndEmptyRectangleRemovesIt) {
  // The fractional right edge cuts through pixel 8 and leaves it half covered, so clipping is
  // anti-aliased too.
  mCanvas.SetClip({4, 4, 8.5f, 8});
  mCanvas.FillRoundRect(kWhite, {0, 0, 16, 8}, 0);
  // An empty rectangle lifts the clip; otherwise the second fill, below y 8, would vanish
  // entirely.
  mCanvas.SetClip({0, 0, 0, 0});
  mCanvas.FillRoundRect(kWhite, {0, 12, 16, 16}, 0);
  Render(16, 16);
  EXPECT_EQ(Alpha(3, 5), 0);
  EXPECT_EQ(Alpha(4, 5), 255);
  EXPECT_EQ(Alpha(8, 5), 128);
  EXPECT_EQ(Alpha(9, 5), 0);
  EXPECT_EQ(Alpha(5, 2), 0);
  EXPECT_EQ(Alpha(0, 13), 255);
  EXPECT_EQ(Alpha(15, 15), 255);
}

TEST_F(Coverage, BadGeometryDrawsNothing) {
  // Each call is degenerate in its own way: negative or NaN circle, zero length, zero width,
  // inverted rectangle, equal arc angles.
  const float nan = std::nanf("");
  mCanvas.FillCircle(kWhite, {8, 8}, -3);
  mCanvas.FillCircle(kWhite, {nan, 8}, 3);
  mCanvas.DrawLine(kWhite, {4, 4}, {4, 4}, 2);
  mCanvas.DrawLine(kWhite, {4, 4}, {12, 4}, 0);
  mCanvas.FillRoundRect(kWhite, {10, 10, 5, 5}, 2);
  mCanvas.StrokeArc(kWhite, {8, 8}, 5, 30, 30, 2);
  // A lone MoveTo gives the path a start point but no segment to stroke.
  mCanvas.BeginPath();
  mCanvas.MoveTo({3, 3});
  mCanvas.StrokePath(kWhite, 2);
  Render(16, 16);
  // All shapes share one render, so a single stray pixel from any of them fails the exact
  // comparison.
  EXPECT_EQ(SummedCoverage(), 0.0);
}

} // namespace
} // namespace iplug::igraphics
