#pragma once

#include <functional>

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// A passive area whose drawing is delegated to a function. It ignores the
// mouse, so presses over it reach whatever lies under it (nothing, here).
class Surface : public iplug::igraphics::IControl {
public:
  using DrawFunc = std::function<void(iplug::igraphics::IGraphics&)>;

  Surface(const iplug::igraphics::IRECT& bounds, DrawFunc draw);

  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  DrawFunc mDraw;
};

} // namespace kest_ui
