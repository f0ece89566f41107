/*
 * Draws a knob for one parameter and splits presses between text entry and dragging. The hit test,
 * the arcs and the image are all measured from the centre and radius given at construction, while
 * mRECT only bounds the two texts. The base class supplies the value.
 */
#include "ui/dial.h"

#include "framework/param/iparam.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IBitmap;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

Dial::Dial(const IRECT& bounds, int paramIdx, const IBitmap& knob, float centreX, float centreY,
           float radius, const char* label, const IColor& accent)
    : IKnobControlBase(bounds, paramIdx, iplug::igraphics::EDirection::Vertical, 4.0), mKnob(knob),
      mCentreX(centreX), mCentreY(centreY), mRadius(radius), mLabel(label), mAccent(accent) {}

IRECT Dial::GetKnobDragBounds() {
  return IRECT{mCentreX - mRadius, mCentreY - mRadius, mCentreX + mRadius, mCentreY + mRadius};
}

IRECT Dial::TextEntryBounds() const {
  return IRECT{mCentreX - 48.f, mCentreY + mRadius, mCentreX + 48.f, mCentreY + mRadius + 28.f};
}

void Dial::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Only y decides: a press lower than the circle's bottom edge opens the entry box whatever its
  // x, and returns before the base class sees it.
  if (y > mCentreY + mRadius) {
    PromptUserInput(TextEntryBounds());
    return;
  }
  IKnobControlBase::OnMouseDown(x, y, mod);
}

void Dial::Draw(IGraphics& g) {
  const double v = GetValue();
  // Spreads 0 to 1 over 270 degrees: 0 gives -135, 0.5 gives 0 (straight up), 1 gives 135.
  const float angle = static_cast<float>(270.0 * v - 135.0);

  g.DrawArc(rule, mCentreX, mCentreY, mRadius, -135.f, 135.f, 5.f);
  if (v > 0.0)
    g.DrawArc(mAccent, mCentreX, mCentreY, mRadius, -135.f, angle, 5.f);

  // The image's index line points straight up, so turning it by the angle
  // points it at the value.
  g.PathTransformSave();
  // Translating before rotating makes the image turn about the dial's centre; its rectangle is
  // therefore centred on the origin.
  g.PathTransformTranslate(mCentreX, mCentreY);
  g.PathTransformRotate(angle);
  g.DrawFittedBitmap(mKnob, IRECT{4.f - mRadius, 4.f - mRadius, mRadius - 4.f, mRadius - 4.f});
  // Without this the texts below would be shifted and turned too.
  g.PathTransformRestore();

  g.DrawText(KestText(19.f, ink), mLabel,
             IRECT{mRECT.l, mRECT.t, mRECT.r, mCentreY - mRadius - 5.f});
  if (const iplug::IParam* param = GetParam()) {
    const std::string text = param->GetDisplay(param->Value());
    g.DrawText(KestText(20.f, mAccent), text.c_str(),
               IRECT{mRECT.l, mCentreY + mRadius + 3.f, mRECT.r, mRECT.b});
  }
}

} // namespace kest_ui
