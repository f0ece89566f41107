/*
 * Shows and edits an index that lives outside the control, reached through a pointer. A press
 * stores the new index before it runs the callback, which therefore already sees it; each draw
 * reads the index afresh.
 */
#include "ui/scale_selector.h"

#include <algorithm>
#include <utility>

#include "ui/common_box.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

ScaleSelector::ScaleSelector(const IRECT& bounds, std::int32_t* selected, std::int32_t optionCount,
                             OptionFormatter optionText, std::function<void()> onChange)
    : IControl(bounds), mSelected(selected), mOptionCount(optionCount), mOptionText(optionText),
      mOnChange(std::move(onChange)) {
  SetTooltip("Use the arrows to narrow or widen the vertical scale.");
}

void ScaleSelector::OnMouseDown(float x, float, const IMouseMod& mod) {
  if (!mod.L)
    return;
  // The arrow zones include their inner edges. In a box from 251 to 458, x up to 279 steps down
  // and x from 430 steps up; between them the step is 0 and the press ends below.
  const int step = x <= mRECT.l + kArrowWidth ? -1 : (x >= mRECT.r - kArrowWidth ? 1 : 0);
  const std::int32_t current = *mSelected;
  // Needs at least one option, since std::clamp requires low <= high.
  const std::int32_t next = std::clamp<std::int32_t>(current + step, 0, mOptionCount - 1);
  if (next == current)
    return;
  *mSelected = next;
  // Passing false asks for a repaint without triggering a control action.
  SetDirty(false);
  if (mOnChange)
    mOnChange();
}

void ScaleSelector::Draw(IGraphics& g) {
  const std::int32_t i = *mSelected;
  DrawCommonBox(g, mRECT, rule);
  // An arrow with nowhere to go is drawn in the rule colour.
  g.DrawText(KestText(20.f, i <= 0 ? rule : amber), "<",
             IRECT{mRECT.l, mRECT.t, mRECT.l + kArrowWidth, mRECT.b});
  if (mOptionText) {
    char text[32];
    mOptionText(i, text, sizeof text);
    g.DrawText(KestText(17.f, ink), text, mRECT);
  }
  g.DrawText(KestText(20.f, i + 1 < mOptionCount ? amber : rule), ">",
             IRECT{mRECT.r - kArrowWidth, mRECT.t, mRECT.r, mRECT.b});
}

} // namespace kest_ui
