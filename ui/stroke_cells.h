#pragma once

#include <functional>
#include <span>
#include <vector>

#include "framework/editor/igraphics_structs.h"
#include "ui/analysis_display.h"

namespace kest_ui {

// Where a drawing's strokes may touch pixels, in cells of a few device
// columns across an area: per cell the rows from `top` to `bottom`. The
// reach of each stroke is worked out from its points as the stroker builds
// it (half the width beside each segment, the miter or bevel at each join,
// butt ends), with a pixel more for the antialiased edge. Main thread.
class StrokeCells {
public:
  struct Rows {
    int top = 0, bottom = 0;
    bool Empty() const { return bottom <= top; }
  };

  // No strokes yet over `deviceArea` (whole device pixels), in cells of
  // `cellPixels` columns; forgets what was added.
  void Reset(const iplug::igraphics::IRECT& deviceArea, int cellPixels);
  // A polyline of canvas units (a CurvePoint's `move` starts a subpath),
  // stroked `width` units wide at `deviceScale` pixels a unit, with the
  // default miter limit. A point that is not finite makes every cell whole.
  void AddStroke(std::span<const CurvePoint> points, float width, float deviceScale);

  bool SameCells(const StrokeCells& o) const {
    return mArea.l == o.mArea.l && mArea.t == o.mArea.t && mArea.r == o.mArea.r &&
           mArea.b == o.mArea.b && mCellPixels == o.mCellPixels && mRows.size() == o.mRows.size();
  }
  const std::vector<Rows>& CellRows() const { return mRows; }

  // The device rectangles that cover, cell by cell, what `was` and `now`
  // (of the same cells) reach: neighbouring cells join into one rectangle
  // unless it would cover `passPixels` more pixels than they apart.
  static void Cover(const StrokeCells& was, const StrokeCells& now, int passPixels,
                    const std::function<void(const iplug::igraphics::IRECT&)>& rect);

private:
  iplug::igraphics::IRECT mArea;
  int mCellPixels = 16;
  std::vector<Rows> mRows;
};

} // namespace kest_ui
