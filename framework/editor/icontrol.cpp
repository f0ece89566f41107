/*
 * Holds the value handling shared by editor controls and turns mouse gestures on knobs, sliders
 * and switches into normalized values. A gesture changes mValue and calls SetDirty(true), which
 * marks the control for redrawing and, when a parameter is bound, limits the value and passes it
 * to the delegate. Values travelling the other way enter through SetValueFromDelegate, which
 * redraws but sends nothing back. Attach has to come first: without a delegate GetParam returns
 * null, and without a graphics context nothing is marked.
 */
#include "framework/editor/icontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/param/iparam.h"

namespace iplug::igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx) : mRECT(bounds), mParamIdx(paramIdx) {}

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&) {
  if (GetParam())
    SetValueToDefault();
}

// Only the flag: a control that looks different under the pointer marks
// itself, the rest cost no redraw.
void IControl::OnMouseOver(float, float, const IMouseMod&) {
  mMouseIsOver = true;
}

void IControl::OnMouseOut() {
  mMouseIsOver = false;
}

void IControl::OnTextEntryCompletion(const char* text) {
  const IParam* param = GetParam();
  if (!param || !text)
    return;
  const double normalized = param->ToNormalized(param->Constrain(param->StringToValue(text)));
  // Text that yields no number ends here, and so does text that gives the present value, so the
  // host hears of no edit that changes nothing.
  if (std::isnan(normalized) || normalized == mValue)
    return;
  SetValue(normalized);
  SetDirty(true);
}

void IControl::SetValueFromDelegate(double normalizedValue) {
  if (normalizedValue == mValue)
    return;
  mValue = normalizedValue;
  // Redraw only: triggering the action would send the host's own value back to it as if the user
  // had made an edit.
  SetDirty(false);
}

const IParam* IControl::GetParam() const {
  // The range check comes before the call, so the delegate is asked only for indices from 0 to
  // NParams() - 1.
  if (!mDelegate || mParamIdx < 0 || mParamIdx >= mDelegate->NParams())
    return nullptr;
  return mDelegate->GetParam(mParamIdx);
}

void IControl::SetValueToDefault() {
  const IParam* param = GetParam();
  if (!param)
    return;
  mValue = param->GetDefault(true);
  SetDirty(true);
}

void IControl::SetDirty(bool triggerAction) {
  if (mGraphics)
    mGraphics->SetControlDirty(*this);
  // A parameter can only be found through a delegate, which is why mDelegate is used below without
  // a check of its own.
  if (!triggerAction || !GetParam())
    return;
  // NaN never leaves the control: it would reach the parameter as no value.
  mValue = std::isnan(mValue) ? 0.0 : std::clamp(mValue, 0.0, 1.0);
  mDelegate->SendParameterValueFromUI(mParamIdx, mValue);
}

void IControl::SetRECT(const IRECT& bounds) {
  // Both the old and the new area need redrawing.
  if (mGraphics)
    mGraphics->SetControlDirty(*this);
  mRECT = bounds;
  // The new rectangle must be in place by now, since overrides derive their geometry from mRECT,
  // as the slider does with its track.
  OnResize();
  if (mGraphics)
    mGraphics->SetControlDirty(*this);
}

void IControl::Hide(bool hide) {
  if (hide == mHidden)
    return;
  mHidden = hide;
  // Hiding needs the mark as much as showing does: whatever lies beneath has to be painted over
  // the control's last picture.
  if (mGraphics)
    mGraphics->SetControlDirty(*this);
}

void IControl::SetDisabled(bool disable) {
  if (disable == mDisabled)
    return;
  mDisabled = disable;
  SetDirty(false);
}

void IControl::PromptUserInput(const IRECT& bounds) {
  const IParam* param = GetParam();
  if (!param || !mTextEntryAllowed || !mGraphics)
    return;
  char text[64];
  const double value = param->Value();
  // Doubles are printed as bare numbers at the display precision; other types use the parameter's
  // display text, and the box starts empty if there is none.
  if (param->Type() == IParam::kTypeDouble)
    std::snprintf(text, sizeof text, "%.*f", param->GetDisplayPrecision(), value);
  else if (!param->GetDisplay(value, text, sizeof text))
    text[0] = 0;
  mGraphics->CreateTextEntry(*this, mText, bounds, text, mTextEntryLength);
}

void IControl::Attach(IGraphics& graphics, IGEditorDelegate& delegate, int tag) {
  mGraphics = &graphics;
  mDelegate = &delegate;
  mTag = tag;
}

// ---- Knob

namespace {

// Ctrl or Shift: fine adjustment, ten times the gearing.
double Gearing(double gearing, const IMouseMod& mod) {
  return mod.C || mod.S ? 10.0 * gearing : gearing;
}

double WheelStep(const IMouseMod& mod) {
  return mod.C || mod.S ? 0.001 : 0.01;
}

} // namespace

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing) {}

void IKnobControlBase::OnMouseDown(float, float, const IMouseMod&) {
  mMouseDown = true;
  mMouseDownValue = mValue;
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  // The drag has already sent its values, so the release only redraws.
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  // Only a press that started a drag moves the knob (a press that opened the
  // text entry does not).
  if (!mMouseDown)
    return;
  const IRECT b = GetKnobDragBounds();
  const double g = Gearing(mGearing, mod);
  double v = mValue;
  if (mDirection == EDirection::Vertical) {
    // Top minus bottom is negative because y grows downwards, so dragging up raises the value.
    // With bounds 100 high and gearing 4, dY = -20 adds -20 / -100 / 4 = 0.05, or 0.005 with Ctrl
    // or Shift.
    const double span = static_cast<double>(b.t) - b.b;
    if (span == 0.0)
      return;
    v += dY / span / g;
  } else {
    const double span = static_cast<double>(b.r) - b.l;
    if (span == 0.0)
      return;
    v += dX / span / g;
  }
  mValue = std::clamp(v, 0.0, 1.0);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  // For a bound control SetDirty applies the limits: 0.995 plus one notch is 1.005 and becomes 1.
  mValue += d * WheelStep(mod);
  SetDirty(true);
}

// ---- Slider

ISliderControlBase::ISliderControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                       double gearing, float handleSize)
    : IControl(bounds, paramIdx), mTrack(bounds), mDirection(direction), mGearing(gearing),
      mHandleSize(handleSize) {
  mHidePointer = true;
}

// Attaching a control calls this too, so the full-length track set by the constructor is only
// provisional. A horizontal rectangle from 10 to 110 with a handle of 20 gets a track from 20 to
// 100.
void ISliderControlBase::OnResize() {
  // The handle's centre travels along the rectangle less half a handle at
  // each end.
  const float h = 0.5f * mHandleSize;
  mTrack = mRECT;
  if (mDirection == EDirection::Horizontal) {
    mTrack.l += h;
    mTrack.r -= h;
  } else {
    mTrack.t += h;
    mTrack.b -= h;
  }
}

void ISliderControlBase::OnMouseDown(float x, float y, const IMouseMod&) {
  mMouseDown = true;
  double v;
  if (mDirection == EDirection::Horizontal) {
    const float w = mTrack.r - mTrack.l;
    v = w > 0 ? (std::clamp(x, mTrack.l, mTrack.r) - mTrack.l) / static_cast<double>(w) : 0.0;
  } else {
    const float h = mTrack.b - mTrack.t;
    // Measured from the bottom, so the lower end is 0. A track without length gives 0 instead of a
    // division by zero.
    v = h > 0 ? (mTrack.b - std::clamp(y, mTrack.t, mTrack.b)) / static_cast<double>(h) : 0.0;
  }
  const IParam* param = GetParam();
  if (param && param->GetStepped() && param->GetRange() > 0 && param->GetStep() > 0) {
    // The step as a fraction of the range: step 1 in a range of 4 is 0.25, so a press at 0.6
    // rounds to 2 steps, 0.5. A step that does not divide the range can round past 1, hence the
    // clamp below.
    const double step = param->GetStep() / param->GetRange();
    v = std::round(v / step) * step;
  } else {
    v = std::round(v * 1000.0) / 1000.0;
  }
  mValue = std::clamp(v, 0.0, 1.0);
  SetDirty(true);
  mMouseDownValue = mValue;
}

void ISliderControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  SetDirty(false);
}

void ISliderControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  if (!mMouseDown)
    return;
  const double g = Gearing(mGearing, mod);
  double v = mValue;
  if (mDirection == EDirection::Horizontal) {
    const double span = static_cast<double>(mTrack.r) - mTrack.l;
    if (span <= 0.0)
      return;
    v += dX / span / g;
  } else {
    const double span = static_cast<double>(mTrack.b) - mTrack.t;
    if (span <= 0.0)
      return;
    // Subtracted because the span is positive here, unlike the knob's: moving up gives a negative
    // dY and must raise the value.
    v -= dY / span / g;
  }
  mValue = std::clamp(v, 0.0, 1.0);
  SetDirty(true);
}

void ISliderControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  mValue += d * WheelStep(mod);
  SetDirty(true);
}

// ---- Switch

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, int numStates)
    : IControl(bounds, paramIdx), mNumStates(std::max(numStates, 2)) {}

void ISwitchControlBase::OnInit() {
  // Both ends count as states, so a range of 0 to 3 gives 4. The minimum of 2 keeps the divisor in
  // OnMouseDown at 1 or more.
  if (const IParam* param = GetParam())
    mNumStates = std::max(static_cast<int>(param->GetMax() - param->GetMin()) + 1, 2);
}

void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&) {
  if (mNumStates == 2) {
    mValue = mValue == 0.0 ? 1.0 : 0.0;
  } else {
    const int last = mNumStates - 1;
    // With three states, 0.5 is state 1 and the press gives 2 / 2 = 1; the next press wraps from
    // state 2 to 0.
    const int state = static_cast<int>(std::lround(std::clamp(mValue, 0.0, 1.0) * last));
    mValue = static_cast<double>((state + 1) % mNumStates) / last;
  }
  mMouseDown = true;
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&) {
  mMouseDown = false;
  SetDirty(false);
}

// Replaces the inherited reset to the default, which would make fast clicking jump instead of
// step.
void ISwitchControlBase::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  OnMouseDown(x, y, mod);
}

} // namespace iplug::igraphics
