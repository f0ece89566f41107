#pragma once

#include <cstdint>
#include <functional>

#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics.h"
#include "ui/scale_formatters.h"

namespace kest_ui {

// Steps an index through a short list of options with two arrows, each the
// 28 units at one end of the box, and shows the current option's text.
// Bound to no parameter: the index lives in the plug-in instance.
class ScaleSelector : public iplug::igraphics::IControl {
public:
  static constexpr float kArrowWidth = 28.f;

  // selected: owned by the plug-in instance, which outlives the selector.
  ScaleSelector(const iplug::igraphics::IRECT& bounds, std::int32_t* selected,
                std::int32_t optionCount, OptionFormatter optionText,
                std::function<void()> onChange);

  // Left button only; a press that would leave the index where it is does
  // nothing at all. A double-click is ignored, so it moves one step.
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  std::int32_t* mSelected;
  std::int32_t mOptionCount;
  OptionFormatter mOptionText;
  std::function<void()> mOnChange;
};

} // namespace kest_ui
