#pragma once

#include <functional>
#include <string>

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// A labelled push button bound to no parameter: a left press runs the
// action; it shows itself lit while the lit callable returns true.
class Button : public iplug::igraphics::IControl {
public:
  Button(const iplug::igraphics::IRECT& bounds, std::string label, std::function<bool()> lit,
         std::function<void()> action);

  // An action can change which buttons are lit and what the views show, so
  // every control is redrawn after it.
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  std::string mLabel;
  std::function<bool()> mLit;
  std::function<void()> mAction;
};

} // namespace kest_ui
