/*
 * Opens and closes the editor and carries parameter values to its controls. Opening creates the
 * context, restores its scale, runs the layout and then pushes the values, because they can only
 * reach controls that already exist. Closing keeps the draw scale for the next opening.
 */
#include "framework/editor/igeditor_delegate.h"

#include "framework/param/iparam.h"

namespace iplug::igraphics {

IGEditorDelegate::~IGEditorDelegate() = default;

void IGEditorDelegate::OnUIOpen() {
  for (int i = 0; i < NParams(); ++i)
    if (const IParam* param = GetParam(i))
      SendParameterValueFromDelegate(i, param->GetNormalized(), true);
}

IGraphics* IGEditorDelegate::OpenEditor(float screenScale) {
  if (mGraphics)
    return mGraphics.get();
  IGraphics* g = CreateEditorContext(screenScale);
  if (g)
    CompleteEditorOpening();
  return g;
}

IGraphics* IGEditorDelegate::CreateEditorContext(float screenScale) {
  if (mGraphics)
    return mGraphics.get();
  if (!mMakeGraphicsFunc)
    return nullptr;
  mGraphics = mMakeGraphicsFunc(*this);
  if (!mGraphics)
    return nullptr;
  // The screen first: a draw scale settles on a size at the screen scale
  // it is shown at.
  mGraphics->SetScreenScale(screenScale);
  // Without a remembered scale the context keeps the one it was made with.
  if (mHasRemembered)
    mGraphics->SetDrawScale(mRememberedScale);
  return mGraphics.get();
}

void IGEditorDelegate::CompleteEditorOpening() {
  if (!mGraphics)
    return;
  if (mLayoutFunc)
    mLayoutFunc(*mGraphics);
  // With a full redraw pending, the marks caused by the values pushed next cost nothing extra.
  mGraphics->SetAllControlsDirty();
  OnUIOpen();
}

void IGEditorDelegate::CloseEditor() {
  if (!mGraphics)
    return;
  // Runs while the context and its controls still exist; the scale must likewise be read before
  // the reset.
  mGraphics->OnCaptureLost();
  mRememberedScale = mGraphics->GetDrawScale();
  mHasRemembered = true;
  mGraphics.reset();
}

void IGEditorDelegate::SendControlValueFromDelegate(int tag, double normalizedValue) {
  if (!mGraphics)
    return;
  if (IControl* control = mGraphics->GetControlWithTag(tag))
    control->SetValueFromDelegate(normalizedValue);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  if (!mGraphics)
    return;
  if (!normalized) {
    // Only plain values need the parameter for conversion; normalized ones go straight to the
    // controls bound to the index.
    const IParam* param = paramIdx >= 0 && paramIdx < NParams() ? GetParam(paramIdx) : nullptr;
    if (!param)
      return;
    value = param->ToNormalized(value);
  }
  mGraphics->SetControlValueFromDelegate(paramIdx, value);
}

void IGEditorDelegate::SetAllControlsDirty() {
  if (mGraphics)
    mGraphics->SetAllControlsDirty();
}

} // namespace iplug::igraphics
