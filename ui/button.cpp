/*
 * Keeps no lit state of its own: each draw asks the callable, so the look follows whatever the
 * action changed.
 */
#include "ui/button.h"

#include <utility>

#include "ui/common_box.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

Button::Button(const IRECT& bounds, std::string label, std::function<bool()> lit,
               std::function<void()> action)
    : IControl(bounds), mLabel(std::move(label)), mLit(std::move(lit)), mAction(std::move(action)) {
}

void Button::OnMouseDown(float, float, const IMouseMod& mod) {
  if (!mod.L)
    return;
  // Calling an empty std::function would throw, so a button without an action only triggers the
  // redraw.
  if (mAction)
    mAction();
  if (IGraphics* ui = GetUI())
    ui->SetAllControlsDirty();
}

void Button::Draw(IGraphics& g) {
  // No callable means unlit. It runs twice a draw, for box and text, so its answer must hold
  // steady between them.
  const auto lit = [this] { return mLit && mLit(); };
  DrawCommonBox(g, mRECT, lit() ? amber : rule);
  g.DrawText(KestText(18.f, lit() ? amber : ink), mLabel.c_str(), mRECT);
}

} // namespace kest_ui
