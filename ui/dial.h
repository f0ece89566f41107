#pragma once

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// A rotary knob for one numeric parameter: the knob image turned to the
// value over an arc, the parameter's name above and its text below. A press
// on the text opens the text entry box; a press elsewhere starts a vertical
// drag (the framework's knob behaviour, gearing 4).
class Dial : public iplug::igraphics::IKnobControlBase {
public:
  // bounds: (cx - r - 5, cy - r - 30, cx + r + 5, cy + r + 35).
  Dial(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IBitmap& knob,
       float centreX, float centreY, float radius, const char* label,
       const iplug::igraphics::IColor& accent);

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  // The square around the knob circle: one full sweep is 8 radii of
  // movement at the gearing of 4.
  iplug::igraphics::IRECT GetKnobDragBounds() override;

  // Where the text entry box opens: 96 x 28 just under the knob circle.
  iplug::igraphics::IRECT TextEntryBounds() const;

private:
  iplug::igraphics::IBitmap mKnob;
  float mCentreX, mCentreY, mRadius;
  const char* mLabel;
  iplug::igraphics::IColor mAccent;
};

} // namespace kest_ui
