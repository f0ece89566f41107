/*
 * Checks StrokeCells in two ways: its per-cell row ranges against really rendered strokes, and the
 * rectangles that Cover makes from two sets of rows. The first test gives the same points to
 * AddStroke and to a Canvas, renders the canvas and looks up each painted pixel in its cell. The
 * second builds small sets by hand as a before and an after picture and checks how many rectangles
 * come out, that they stay apart and that they hold the rows. Reset comes before AddStroke in
 * both, since it sets the area and the 16-pixel cell width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/pixmap.h"
#include "framework/graphics/renderer.h"
#include "ui/stroke_cells.h"

namespace kest_ui {
namespace {

using iplug::igraphics::Canvas;
using iplug::igraphics::IRECT;
using iplug::igraphics::Pixmap;
using iplug::igraphics::Renderer;

// Jagged curves like a spectrum's, with what is hard for a stroke's reach:
// spikes that turn almost back (long miters, then bevels), a repeated
// point, points far outside the area and a second subpath.
std::vector<CurvePoint> Curve(std::uint32_t seed) {
  // The seed alone fixes the curve, so the curve number in a failure message is enough to get the
  // same points again.
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the quotient stays below 1: at most 16777215 /
    // 16777216.
    return static_cast<float>(state >> 8) / 16777216.f;
  };
  std::vector<CurvePoint> p;
  float y = 60;
  for (float x = 5; x < 395; x += 2.f + 6.f * next()) {
    const float r = next();
    // Below 0.15 the point jumps to between 10 and 110, below 0.2 it goes to 300, and otherwise it
    // drifts at most 12 from the last y. After a spike to 300 a drifting point is clamped to 115.
    y = r < 0.15f  ? 10 + 100 * next()
        : r < 0.2f ? 300
                   : std::clamp(y + 24 * (next() - 0.5f), 5.f, 115.f);
    // True for the first point and for the first one beyond x = 200; the empty check must come
    // before back().
    const bool move = p.empty() || (x > 200 && p.back().x <= 200);
    p.push_back({x, y, move});
    if (r > 0.97f)
      p.push_back({x, y, false}); // no direction of its own
  }
  return p;
}

// Every pixel a stroke covers lies in the rows its cell holds, at every
// scale and width the display uses: a cell that fell short would leave a
// curve's pixels behind on screen.
TEST(StrokeCells, HoldEveryPixelTheStrokeCovers) {
  Renderer renderer;
  for (const float scale : {0.65f, 1.f, 1.5f, 2.f})
    for (const float width : {1.3f, 1.8f, 2.f, 3.8f})
      for (std::uint32_t seed = 0; seed < 6; ++seed) {
        const std::vector<CurvePoint> points = Curve(seed);
        // Rounded outwards to whole device pixels: at scale 0.65 the left edge 2.6 becomes 2 and
        // the right edge 257.4 becomes 258.
        const IRECT area{std::floor(4 * scale), std::floor(8 * scale), std::ceil(396 * scale),
                         std::ceil(112 * scale)};
        StrokeCells cells;
        cells.Reset(area, 16);
        cells.AddStroke(points, width, scale);

        Canvas canvas;
        // The clip is the rounded area in canvas units, so both sides share the same edges.
        // Without it the spikes to 300 would paint rows below the area.
        canvas.SetClip({area.l / scale, area.t / scale, area.r / scale, area.b / scale});
        canvas.BeginPath();
        for (const CurvePoint& q : points)
          q.move ? canvas.MoveTo({q.x, q.y}) : canvas.LineTo({q.x, q.y});
        canvas.StrokePath({255, 255, 255, 255}, width);
        Pixmap pixels(static_cast<int>(area.r) + 2, static_cast<int>(area.b) + 2);
        renderer.Render(canvas.List(), pixels, scale);

        int covered = 0;
        for (int y = 0; y < pixels.Height(); ++y)
          for (int x = 0; x < pixels.Width(); ++x) {
            // Any alpha above zero counts, so the faintest anti-aliased edge must lie in the rows
            // too.
            if (pixels.Pixel(x, y)[3] == 0)
              continue;
            ++covered;
            const int cell = (x - static_cast<int>(area.l)) / 16;
            ASSERT_GE(cell, 0);
            ASSERT_LT(cell, static_cast<int>(cells.CellRows().size()));
            const StrokeCells::Rows& rows = cells.CellRows()[static_cast<std::size_t>(cell)];
            ASSERT_TRUE(y >= rows.top && y < rows.bottom)
                << "pixel (" << x << ", " << y << ") outside rows " << rows.top << ".."
                << rows.bottom << " at scale " << scale << ", width " << width << ", curve "
                << seed;
          }
        // An empty picture would pass every check above, so the stroke must have painted a fair
        // number of pixels.
        EXPECT_GT(covered, 1000);
      }
}

// The rectangles cover both pictures' rows in every cell, never overlap,
// and join neighbours only where that costs less than another pass.
TEST(StrokeCells, CoverBothPicturesInFewRectangles) {
  const IRECT area{10, 100, 10 + 6 * 16, 200};
  const auto cellsOf = [&](std::vector<StrokeCells::Rows> rows) {
    StrokeCells c;
    c.Reset(area, 16);
    std::vector<CurvePoint> none;
    c.AddStroke(none, 1, 1);
    // Rows set through one short horizontal stroke per cell.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].Empty()) {
        const float x = area.l + 16.f * static_cast<float>(i) + 8.f,
                    y = (rows[i].top + rows[i].bottom) / 2.f;
        // The stroke runs up and down the middle of the cell, 1.5 pixels short of each end to
        // leave room for its reach: rows 140 to 150 give y = 145, h = 3.5 and a line from 141.5 to
        // 148.5.
        const float h = (rows[i].bottom - rows[i].top) / 2.f - 1.5f;
        const CurvePoint dot[] = {{x, y - h, true}, {x, y + h, false}};
        c.AddStroke(dot, 0.01f, 1);
      }
    return c;
  };
  struct Case {
    const char* name;
    std::vector<StrokeCells::Rows> was, now;
    // What one more rectangle costs, in pixels. In the far apart cases one rectangle spans about
    // 64 x 100 = 6400 pixels and two span about 640, so 100000 joins them and 0 keeps them apart.
    int passPixels;
    std::size_t rectangles;
  };
  const Case cases[] = {
      {"a flat curve moving a little: one rectangle",
       {{140, 150}, {140, 150}, {140, 150}, {140, 150}, {140, 150}, {140, 150}},
       {{142, 152}, {142, 152}, {142, 152}, {142, 152}, {142, 152}, {142, 152}},
       2048,
       1},
      {"a gap where neither lies",
       {{110, 120}, {110, 120}, {}, {}, {150, 160}, {150, 160}},
       {{112, 122}, {}, {}, {}, {}, {150, 162}},
       2048,
       2},
      {"far apart rows, dear passes: joined",
       {{100, 110}, {100, 110}, {190, 200}, {190, 200}, {}, {}},
       {{100, 110}, {100, 110}, {190, 200}, {190, 200}, {}, {}},
       100000,
       1},
      {"far apart rows, cheap passes: apart",
       {{100, 110}, {100, 110}, {190, 200}, {190, 200}, {}, {}},
       {{100, 110}, {100, 110}, {190, 200}, {190, 200}, {}, {}},
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StrokeCells was = cellsOf(c.was), now = cellsOf(c.now);
    ASSERT_TRUE(was.SameCells(now));
    std::vector<IRECT> rects;
    StrokeCells::Cover(was, now, c.passPixels, [&](const IRECT& r) { rects.push_back(r); });
    EXPECT_EQ(rects.size(), c.rectangles);
    // Strict comparisons let rectangles share an edge; only a common area fails.
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = i + 1; j < rects.size(); ++j)
        EXPECT_FALSE(rects[i].l < rects[j].r && rects[j].l < rects[i].r &&
                     rects[i].t < rects[j].b && rects[j].t < rects[i].b);
    // One rectangle must hold all of a cell's rows at the cell's middle; rows split between two
    // rectangles would fail.
    for (int cell = 0; cell < 6; ++cell)
      for (const StrokeCells* s : {&was, &now}) {
        const StrokeCells::Rows& rows = s->CellRows()[static_cast<std::size_t>(cell)];
        if (rows.Empty())
          continue;
        const float x = area.l + 16.f * static_cast<float>(cell) + 8.f;
        bool held = false;
        for (const IRECT& r : rects)
          held = held || (r.l <= x && x < r.r && r.t <= rows.top && rows.bottom <= r.b);
        EXPECT_TRUE(held) << "cell " << cell;
      }
  }
}

} // namespace
} // namespace kest_ui
