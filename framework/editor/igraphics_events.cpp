// The graphics context's input: pointer, wheel and keys routed to the
// controls, the gestures around them, the text entry and the tooltip's timing.
#include <algorithm>
#include <cmath>

#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/editor/igraphics_impl.h"

namespace iplug::igraphics {

using namespace detail;

// ---- Events

IControl* IGraphics::HitControl(float x, float y, bool forPress) const {
  if (mImpl->resizer && Contains(mImpl->resizer->GetRECT(), x, y))
    return mImpl->resizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl* c = it->get();
    if (c->IsHidden() || c->GetIgnoreMouse() || (forPress && c->IsDisabled()))
      continue;
    if (Contains(c->GetRECT(), x, y))
      return c;
  }
  return nullptr;
}

void IGraphics::HideTooltip() {
  Impl& m = *mImpl;
  if (!m.tooltipShown)
    return;
  m.tooltipShown = false;
  MarkRectDirty(Inflated(m.tooltipRect, kDirtyMargin));
}

void IGraphics::ReleaseCapture() {
  Impl& m = *mImpl;
  m.captured = nullptr;
  mPointerHidden = false;
  if (m.gestureParam != kNoParameter) {
    const int idx = m.gestureParam;
    m.gestureParam = kNoParameter;
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
  }
}

// A press or the second press of a double-click: the control under the
// pointer takes the mouse until the release; for a parameter control the
// host's gesture runs from here to the release.
IControl* IGraphics::Capture(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  HideTooltip();
  m.lastX = x;
  m.lastY = y;
  m.restSince = mTime;
  if (m.textEntry.IsOpen()) {
    // A press outside the box completes the entry; inside it, nothing.
    if (!Contains(m.textEntry.GetRECT(), x, y))
      CompleteTextEntry();
    return nullptr;
  }
  if (m.captured)
    ReleaseCapture(); // a release the window never delivered
  IControl* c = HitControl(x, y, true);
  if (!c)
    return nullptr;
  const bool boundToParam = c->GetParam() != nullptr;
  // The right button on a parameter control is its (empty) context menu.
  if (mod.R && boundToParam)
    return nullptr;
  m.captured = c;
  if (boundToParam) {
    m.gestureParam = c->GetParamIdx();
    mDelegate.BeginInformHostOfParamChangeFromUI(m.gestureParam);
  }
  mPointerHidden = c->GetHidePointerWhileDragging();
  return c;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (IControl* c = Capture(x, y, mod))
    c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (IControl* c = Capture(x, y, mod))
    c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  m.lastX = x;
  m.lastY = y;
  IControl* c = m.captured;
  if (!c)
    return;
  // The gesture ends after the control's own release handling.
  mPointerHidden = false;
  c->OnMouseUp(x, y, mod);
  ReleaseCapture();
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  const float dX = x - m.lastX, dY = y - m.lastY;
  m.lastX = x;
  m.lastY = y;
  m.pointerInside = true;
  if (dX != 0.f || dY != 0.f) {
    HideTooltip();
    m.restSince = mTime;
  }
  if (m.captured) {
    if (mod.L || mod.R)
      m.captured->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // Mouse-over: always for the corner handle, for the controls when enabled.
  IControl* over = HitControl(x, y, false);
  if (over != m.resizer.get() && !mMouseOverEnabled)
    over = nullptr;
  if (over != m.mouseOver) {
    if (m.mouseOver)
      m.mouseOver->OnMouseOut();
    m.mouseOver = over;
  }
  if (over)
    over->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  Impl& m = *mImpl;
  HideTooltip();
  if (m.textEntry.IsOpen() || m.captured)
    return;
  IControl* c = HitControl(x, y, true);
  if (!c || c == m.resizer.get())
    return;
  if (c->GetParam()) {
    const int idx = c->GetParamIdx();
    mDelegate.BeginInformHostOfParamChangeFromUI(idx);
    c->OnMouseWheel(x, y, mod, delta);
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
  } else {
    c->OnMouseWheel(x, y, mod, delta);
  }
}

void IGraphics::OnMouseOut() {
  Impl& m = *mImpl;
  HideTooltip();
  m.pointerInside = false;
  if (m.mouseOver)
    m.mouseOver->OnMouseOut();
  m.mouseOver = nullptr;
}

bool IGraphics::OnKeyDown(EVirtualKey key) {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return false;
  if (key == EVirtualKey::Enter) {
    CompleteTextEntry();
  } else if (key == EVirtualKey::Escape) {
    MarkRectDirty(entry.GetRECT());
    entry.Close();
  } else {
    entry.OnKey(key);
    MarkRectDirty(entry.GetRECT());
  }
  return true;
}

bool IGraphics::OnTextInput(std::string_view utf8) {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return false;
  entry.OnText(utf8);
  MarkRectDirty(entry.GetRECT());
  return true;
}

void IGraphics::CompleteTextEntry() {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return;
  IControl* c = entry.GetControl();
  const std::string text = entry.GetString();
  MarkRectDirty(entry.GetRECT());
  entry.Close();
  // The typed value reaches the host as one edit of its own, unless the
  // press that opened the entry is still held: its gesture on the same
  // parameter is open, and the host must not see a second one begin in it.
  int idx = c->GetParam() ? c->GetParamIdx() : kNoParameter;
  if (idx == mImpl->gestureParam)
    idx = kNoParameter;
  if (idx != kNoParameter)
    mDelegate.BeginInformHostOfParamChangeFromUI(idx);
  c->OnTextEntryCompletion(text.c_str());
  if (idx != kNoParameter)
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
}

void IGraphics::SetTime(double seconds) {
  mTime = seconds;
  Impl& m = *mImpl;
  if (!m.tooltipsEnabled || m.tooltipShown || !m.pointerInside || m.captured ||
      m.textEntry.IsOpen())
    return;
  if (mTime - m.restSince < kTooltipDelay)
    return;
  const IControl* c = m.mouseOver;
  if (!c || !c->GetTooltip() || c->IsHidden())
    return;
  // A small box below and right of the pointer, kept inside the canvas.
  m.tooltipText = c->GetTooltip();
  const IText text(kTooltipTextSize, IColor{0, 0, 0, 255});
  float w = MeasureText(text, m.tooltipText);
  if (w == 0.f)
    w = 0.55f * kTooltipTextSize * static_cast<float>(m.tooltipText.size());
  w += 2.f * kTooltipPad;
  const float h = kTooltipTextSize + 2.f * kTooltipPad;
  const auto cw = static_cast<float>(mWidth), ch = static_cast<float>(mHeight);
  float l = m.lastX + 4.f, t = m.lastY + 20.f;
  if (t + h > ch)
    t = m.lastY - h - 4.f;
  l = std::clamp(l, 0.f, std::max(cw - w, 0.f));
  t = std::clamp(t, 0.f, std::max(ch - h, 0.f));
  m.tooltipRect = {l, t, l + w, t + h};
  m.tooltipShown = true;
  MarkRectDirty(Inflated(m.tooltipRect, kDirtyMargin));
}

} // namespace iplug::igraphics
