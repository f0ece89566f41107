// The graphics context's private state and the small helpers its frames and
// its event handling share. Included only by the context's own sources.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/editor/icorner_resizer_control.h"
#include "framework/editor/igraphics.h"
#include "framework/editor/itext_entry.h"

namespace iplug::igraphics::detail {

// A control's redraw area reaches this far (logical units) beyond its
// rectangle: outlines centred on the rectangle's edge and antialiased edges
// spill over by up to about half a unit.
constexpr float kDirtyMargin = 1.f;
// How long the pointer rests before a tooltip shows, in seconds.
constexpr double kTooltipDelay = 0.5;
constexpr float kTooltipTextSize = 13.f;
constexpr float kTooltipPad = 5.f;
// What the backbuffer shows where no control draws.
constexpr Color kClearColor{0, 0, 0, 255};

inline bool Contains(const IRECT& r, float x, float y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

inline bool Meets(const IRECT& a, const IRECT& b) {
  return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

inline IRECT Inflated(const IRECT& r, float d) {
  return {r.l - d, r.t - d, r.r + d, r.b + d};
}

// The whole device pixels inside a control's opaque area.
inline IRECT OpaquePixels(const IControl& c, float s) {
  const IRECT& o = c.GetOpaqueRECT();
  if (!o.HasArea())
    return {};
  return {std::ceil(o.l * s), std::ceil(o.t * s), std::floor(o.r * s), std::floor(o.b * s)};
}

} // namespace iplug::igraphics::detail

namespace iplug::igraphics {

struct IGraphics::Impl {
  // Changed areas in device pixels (whole numbers), pairwise disjoint.
  std::vector<IRECT> dirty;
  std::vector<IRECT> regions; // scratch of DrawFrame
  // Scratch of DrawFrame: the controls recorded for a region, each with the
  // index of its first command.
  struct Recorded {
    const IControl* control;
    std::size_t first;
  };
  std::vector<Recorded> recorded;
  bool fullRedraw = true;
  // Slides since the last frame, and those the last frame made up.
  std::vector<IScroll> scrolls, frameScrolls;
  std::vector<IRECT> slid; // scratch of ScrollRect
  bool slidesLeftToScreen = false;
  // The region being redrawn, logical units; empty between regions.
  IRECT redrawRegion;

  std::map<std::string, IBitmap, std::less<>> bitmaps;
  std::string defaultFont;
  std::vector<PlacedGlyph> glyphs;

  // The control that took the press, and the parameter of its open gesture.
  IControl* captured = nullptr;
  int gestureParam = kNoParameter;
  IControl* mouseOver = nullptr;
  float lastX = 0.f, lastY = 0.f;

  bool tooltipsEnabled = false;
  double restSince = 0.0;
  bool pointerInside = false;
  bool tooltipShown = false;
  IRECT tooltipRect;
  std::string tooltipText;

  ITextEntry textEntry;
  std::unique_ptr<ICornerResizerControl> resizer;
};

} // namespace iplug::igraphics
