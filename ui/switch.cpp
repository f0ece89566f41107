/*
 * Paints a labelled box whose outline and text turn amber when the value is above 0.5; exactly 0.5
 * counts as off.
 */
#include "ui/switch.h"

#include "ui/common_box.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

Switch::Switch(const iplug::igraphics::IRECT& bounds, int paramIdx, int numStates)
    : ISwitchControlBase(bounds, paramIdx, numStates) {}

void Switch::Draw(iplug::igraphics::IGraphics& g) {
  const bool on = GetValue() > 0.5;
  DrawCommonBox(g, mRECT, on ? amber : rule);
  g.DrawText(KestText(18.f, on ? amber : ink), mLabel, mRECT);
}

} // namespace kest_ui
