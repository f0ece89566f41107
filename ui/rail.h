#pragma once

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// A horizontal slider: its name on the left, a thin track with a round
// handle, the parameter's text on the right. A press anywhere jumps the
// handle to the pointer, clamped into the track (the framework's slider
// behaviour, gearing 1).
class Rail : public iplug::igraphics::ISliderControlBase {
public:
  Rail(const iplug::igraphics::IRECT& bounds, int paramIdx);

  // The track leaves 125 units for the label and 76 for the value.
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  const iplug::igraphics::IRECT& Track() const { return mTrack; }
};

} // namespace kest_ui
