/*
 * Runs a stored callable as the control's drawing; an empty one paints nothing.
 */
#include "ui/surface.h"

#include <utility>

namespace kest_ui {

Surface::Surface(const iplug::igraphics::IRECT& bounds, DrawFunc draw)
    : IControl(bounds), mDraw(std::move(draw)) {
  SetIgnoreMouse(true);
}

void Surface::Draw(iplug::igraphics::IGraphics& g) {
  if (mDraw)
    mDraw(g);
}

} // namespace kest_ui
