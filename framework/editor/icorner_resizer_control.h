#pragma once

#include "framework/editor/icontrol.h"

namespace iplug::igraphics {

// The handle in the bottom-right corner that rescales the editor: a drag
// sets the draw scale to s x min(x / x0, y / y0) (the pointer's distance from
// the top-left corner relative to where the drag began), clamped to the
// limits; a double-click returns to 1. It keeps `size` device-independent
// pixels at any scale and draws a filled triangle: the idle colour, or the
// over / drag colour while the pointer is over it or drags it.
class ICornerResizerControl : public IControl {
public:
  ICornerResizerControl(EUIResizerMode mode, IColor idle, IColor over, IColor drag, float size);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(IGraphics& g) override;

  // Places the handle for the context's current scale and size.
  void OnRescale();
  EUIResizerMode GetMode() const { return mMode; }

private:
  EUIResizerMode mMode;
  IColor mIdle, mOver, mDrag;
  float mSize;
  bool mDragging = false;
  float mX0 = 0.f, mY0 = 0.f;
};

} // namespace iplug::igraphics
