/*
 * Draws the corner handle and turns its drags into new draw scales for the graphics context. A
 * left press stores its position, each drag event derives a scale from it, and the context then
 * calls OnRescale to put the handle back in the corner. The control has no parameter, so it calls
 * SetDirty only to redraw.
 */
#include "framework/editor/icorner_resizer_control.h"

#include <algorithm>

#include "framework/editor/igraphics.h"

namespace iplug::igraphics {

ICornerResizerControl::ICornerResizerControl(EUIResizerMode mode, IColor idle, IColor over,
                                             IColor drag, float size)
    : IControl(IRECT{}), mMode(mode), mIdle(idle), mOver(over), mDrag(drag), mSize(size) {}

void ICornerResizerControl::OnRescale() {
  IGraphics* g = GetUI();
  if (!g)
    return;
  // Dividing by the draw scale cancels it: size 20 at scale 2 is 10 logical units.
  const float side = mSize / g->GetDrawScale();
  const auto w = static_cast<float>(g->Width()), h = static_cast<float>(g->Height());
  SetRECT({w - side, h - side, w, h});
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (!mod.L)
    return;
  mDragging = true;
  mX0 = x;
  mY0 = y;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* g = GetUI();
  // Written as negations so that NaN is refused along with zero and negative start positions,
  // which cannot serve as divisors.
  if (!mDragging || !g || !(mX0 > 0.f) || !(mY0 > 0.f))
    return;
  const float s = g->GetDrawScale();
  // The pointer's logical position at the current scale: its device
  // position over the scale, so the scale follows the device distance.
  const float scale = s * std::min(x / mX0, y / mY0);
  g->SetDrawScale(scale, true);
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod& mod) {
  if (!mod.L)
    return;
  if (IGraphics* g = GetUI())
    g->SetDrawScale(1.f, true);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const bool was = GetMouseIsOver();
  IControl::OnMouseOver(x, y, mod);
  // Moves inside the handle repeat this call; only the first one changes the colour.
  if (!was)
    SetDirty(false);
}

void ICornerResizerControl::OnMouseOut() {
  IControl::OnMouseOut();
  SetDirty(false);
}

void ICornerResizerControl::Draw(IGraphics& g) {
  const IColor c = mDragging ? mDrag : GetMouseIsOver() ? mOver : mIdle;
  g.FillTriangle(c, mRECT.l, mRECT.b, mRECT.r, mRECT.t, mRECT.r, mRECT.b);
}

} // namespace iplug::igraphics
