#pragma once

#include "framework/editor/igraphics.h"

namespace kest_ui {

// The fixed picture behind every control: the panel image stretched over the
// whole canvas, the title and subtitle, the two ruled lines and the section
// names.
void DrawBackground(iplug::igraphics::IGraphics& g, const iplug::igraphics::IBitmap& panelImage);

// "Threshold  /  Ceiling" beside the switch that links the two.
void DrawCaption(iplug::igraphics::IGraphics& g);

} // namespace kest_ui
