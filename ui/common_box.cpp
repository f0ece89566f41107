/*
 * Fills the rounded rectangle first and strokes the outline over it, both with corner radius 3.
 */
#include "ui/common_box.h"

#include "ui/palette.h"

namespace kest_ui {

void DrawCommonBox(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
                   const iplug::igraphics::IColor& outline) {
  g.FillRoundRect(panel, r, 3.f);
  g.DrawRoundRect(outline, r, 3.f, 1.f);
}

} // namespace kest_ui
