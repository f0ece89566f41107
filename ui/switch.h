#pragma once

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// A two-state switch bound to an on/off parameter: a labelled box that
// lights up while on. A press turns it on when it is exactly off, else off;
// a double-click is one more press (the framework's switch behaviour).
class Switch : public iplug::igraphics::ISwitchControlBase {
public:
  Switch(const iplug::igraphics::IRECT& bounds, int paramIdx, int numStates = 2);

  // Not owned: a literal.
  void SetLabel(const char* label) { mLabel = label; }
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  const char* mLabel = "";
};

} // namespace kest_ui
