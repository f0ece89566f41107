/*
 * Draws a slider whose track is inset from the control's bounds. OnResize derives the track from
 * mRECT, and Draw places the line, the handle and both texts against it, so the track must be set
 * before drawing.
 */
#include "ui/rail.h"

#include "framework/param/iparam.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

Rail::Rail(const IRECT& bounds, int paramIdx)
    : ISliderControlBase(bounds, paramIdx, iplug::igraphics::EDirection::Horizontal, 1.0, 0.f) {}

void Rail::OnResize() {
  // Bounds from 35 to 531 give a track from 160 to 455.
  mTrack = IRECT{mRECT.l + 125.f, mRECT.t, mRECT.r - 76.f, mRECT.b};
}

void Rail::Draw(IGraphics& g) {
  const double v = GetValue();
  const float m = (mRECT.t + mRECT.b) * 0.5f;
  g.DrawText(KestText(18.f, ink), "Clip threshold", IRECT{mRECT.l, mRECT.t, mTrack.l, mRECT.b});
  g.DrawLine(rule, mTrack.l, m, mTrack.r, m, 3.f);
  // On that track a value of 0.5 puts the handle at 307.5.
  g.FillCircle(amber, static_cast<float>(mTrack.l + v * (mTrack.r - mTrack.l)), m, 6.f);
  if (const iplug::IParam* param = GetParam()) {
    const std::string text = param->GetDisplay(param->Value());
    g.DrawText(KestText(18.f, amber), text.c_str(), IRECT{mTrack.r, mRECT.t, mRECT.r, mRECT.b});
  }
}

} // namespace kest_ui
