#pragma once

#include "framework/editor/igraphics.h"

namespace kest_ui {

// The dark rounded box that switches, buttons and selectors share: filled
// with the panel colour, outlined 1 unit wide.
void DrawCommonBox(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
                   const iplug::igraphics::IColor& outline);

} // namespace kest_ui
