/*
 * Records which device pixels a set of stroked polylines may touch and turns two such records into
 * rectangles to repaint. Reset fixes the area and the cells, AddStroke widens the row span of the
 * cells each segment may reach, and Cover merges an old and a new record from left to right.
 * Before Reset there are no cells, so strokes leave no trace. Rows are absolute device pixels,
 * while columns count from the area's left edge.
 */
#include "ui/stroke_cells.h"

#include <algorithm>
#include <cmath>

namespace kest_ui {

using iplug::igraphics::IRECT;

void StrokeCells::Reset(const IRECT& deviceArea, int cellPixels) {
  mArea = deviceArea;
  // At least 1, because the cell width is a divisor below.
  mCellPixels = std::max(cellPixels, 1);
  const int width = static_cast<int>(deviceArea.r - deviceArea.l);
  // Rounds up so that a partial last cell counts: 1064 pixels in cells of 16 make 67. A negative
  // width gives no cells.
  mRows.assign(static_cast<std::size_t>(std::max((width + mCellPixels - 1) / mCellPixels, 0)),
               Rows{});
}

void StrokeCells::AddStroke(std::span<const CurvePoint> p, float width, float s) {
  // The stroke's default miter limit: a sharper join is bevelled.
  constexpr double kMiterLimit = 10.0;
  const double half = 0.5 * width;
  const int cells = static_cast<int>(mRows.size());
  const auto top = static_cast<int>(mArea.t), bottom = static_cast<int>(mArea.b);
  // How far from its point the outline goes at a join: a miter (or the
  // inner sides' crossing) is 1 / cos(turn / 2) half widths out, a bevel
  // one. Where a direction is unclear, the longest a miter can be.
  const auto joinReach = [&](std::size_t i) {
    const bool before = i > 0 && !p[i].move, after = i + 1 < p.size() && !p[i + 1].move;
    if (!before || !after)
      return half;
    const double ax = p[i].x - p[i - 1].x, ay = p[i].y - p[i - 1].y;
    const double bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // The negated test also catches NaN lengths, which can occur because the next point has not
    // been checked yet.
    if (!(la > 1e-3 && lb > 1e-3))
      return kMiterLimit * half;
    // This is the squared cosine of half the turn. A right angle has dot product 0, hence 0.5 and
    // a miter of about 1.41 half widths.
    const double cosHalf2 = 0.5 * (1.0 + (ax * bx + ay * by) / (la * lb));
    // A full reversal would divide by zero; a value over the limit sends it to the bevel case
    // instead.
    const double miter = cosHalf2 > 1e-12 ? 1.0 / std::sqrt(cosHalf2) : kMiterLimit + 1.0;
    // Near the limit either may be taken.
    return (miter <= kMiterLimit * 1.001 ? miter : 1.0) * half;
  };
  double reachBefore = half;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) {
      // The stroker joins the neighbours of a point it drops.
      mRows.assign(mRows.size(), Rows{top, bottom});
      return;
    }
    const double reach = joinReach(i);
    if (i > 0 && !p[i].move) {
      // A segment takes the longer reach of its two ends, plus half a unit of margin.
      const double e = std::max(reachBefore, reach) + 0.5;
      const double x0 = (std::min(p[i - 1].x, p[i].x) - e) * s - mArea.l;
      const double x1 = (std::max(p[i - 1].x, p[i].x) + e) * s - mArea.l;
      // A pixel more each way for the antialiased edge.
      const double y0 = std::max((std::min(p[i - 1].y, p[i].y) - e) * s - 1.0, double{mArea.t});
      const double y1 = std::min((std::max(p[i - 1].y, p[i].y) + e) * s + 1.0, double{mArea.b});
      // Skips segments beside the area, and those above or below it, whose clamped rows come out
      // empty.
      if (x1 >= 0.0 && x0 < static_cast<double>(cells) * mCellPixels && y1 > y0) {
        // With cells of 16, x0 = 105 and x1 = 140 touch cells 6 to 8.
        const int c0 = std::max(static_cast<int>(std::floor(x0 / mCellPixels)), 0);
        const int c1 = std::min(static_cast<int>(std::floor(x1 / mCellPixels)), cells - 1);
        const Rows rows{static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(y1))};
        for (int c = c0; c <= c1; ++c) {
          Rows& r = mRows[static_cast<std::size_t>(c)];
          // An empty cell takes the rows as they are; merging with its default 0 would stretch the
          // span up to row 0.
          r = r.Empty() ? rows : Rows{std::min(r.top, rows.top), std::max(r.bottom, rows.bottom)};
        }
      }
    }
    reachBefore = reach;
  }
}

void StrokeCells::Cover(const StrokeCells& was, const StrokeCells& now, int passPixels,
                        const std::function<void(const IRECT&)>& rect) {
  const int k = now.mCellPixels;
  int from = -1, top = 0, bottom = 0;
  // Emits the open run, which ends before cell `to`. The right edge is clipped because the last
  // cell may overhang the area.
  const auto flush = [&](int to) {
    if (from < 0)
      return;
    rect({now.mArea.l + static_cast<float>(from * k), static_cast<float>(top),
          std::min(now.mArea.l + static_cast<float>(to * k), now.mArea.r),
          static_cast<float>(bottom)});
    from = -1;
  };
  // Position and cell width come from `now` alone, so both records must have the same cells; the
  // smaller count only keeps the indexing in range.
  const int cells = static_cast<int>(std::min(now.mRows.size(), was.mRows.size()));
  for (int c = 0; c < cells; ++c) {
    Rows rows = now.mRows[static_cast<std::size_t>(c)];
    const Rows& old = was.mRows[static_cast<std::size_t>(c)];
    if (rows.Empty())
      rows = old;
    else if (!old.Empty())
      rows = {std::min(rows.top, old.top), std::max(rows.bottom, old.bottom)};
    // A cell that neither drawing touches always ends the run.
    if (rows.Empty()) {
      flush(c);
      continue;
    }
    if (from >= 0) {
      const long width = static_cast<long>(c - from) * k;
      const int joinedTop = std::min(top, rows.top), joinedBottom = std::max(bottom, rows.bottom);
      const long joined = (width + k) * (joinedBottom - joinedTop);
      // With cells of 16, a two-cell run over rows 10 to 20 is 320 pixels and a next cell over
      // rows 12 to 30 is 288. Joined they cover 48 x 20 = 960, so they merge only if passPixels is
      // at least 352.
      const long apart =
          width * (bottom - top) + static_cast<long>(k) * (rows.bottom - rows.top) + passPixels;
      if (joined <= apart) {
        top = joinedTop;
        bottom = joinedBottom;
        continue;
      }
      flush(c);
    }
    from = c;
    top = rows.top;
    bottom = rows.bottom;
  }
  // The last run has no following cell to close it.
  flush(cells);
}

} // namespace kest_ui
