/*
 * Paints the fixed art and lettering at hard-coded canvas coordinates, the image first because the
 * text and rules go on top of it.
 */
#include "ui/background.h"

#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IBitmap;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

void DrawBackground(IGraphics& g, const IBitmap& panelImage) {
  // The image's aspect ratio is not kept: it is art without markings.
  g.DrawFittedBitmap(panelImage, IRECT{0.f, 0.f, 1120.f, 710.f});
  g.DrawText(KestText(36.f, ink), "K E S T", IRECT{24.f, 8.f, 210.f, 64.f});
  g.DrawText(KestText(17.f, ink), "CLIPPER  +  LIMITER", IRECT{390.f, 14.f, 730.f, 58.f});
  g.DrawLine(rule, 32.f, 388.f, 1088.f, 388.f, 1.f);
  // Splits the width in half (1120 / 2 = 560) and starts at y 389, just under the horizontal rule
  // at 388.
  g.DrawLine(rule, 560.f, 389.f, 560.f, 669.f, 1.f);
  g.DrawText(KestText(20.f, amber), "CLIPPER", IRECT{37.f, 396.f, 155.f, 436.f});
  g.DrawText(KestText(20.f, sage), "LIMITER", IRECT{583.f, 396.f, 701.f, 436.f});
}

void DrawCaption(IGraphics& g) {
  g.DrawText(KestText(14.f, ink), "Threshold  /  Ceiling", IRECT{790.f, 628.f, 1068.f, 666.f});
}

} // namespace kest_ui
