/*
 * Creates the editor's graphics context and fills it with controls at fixed canvas coordinates.
 * The font and images are loaded first, then the controls are attached from back to front: the
 * background, the analysis display, and after it the selectors and buttons that lie over the
 * display. Parameter controls receive a parameter index; the others work through the callables and
 * index pointers in EditorBindings.
 */
#include "ui/editor_layout.h"

#include "framework/param/iparam.h"
#include "ui/analysis_display.h"
#include "ui/analysis_display_surface.h"
#include "ui/background.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/kest_font.h"
#include "ui/palette.h"
#include "ui/rail.h"
#include "ui/scale_formatters.h"
#include "ui/scale_selector.h"
#include "ui/surface.h"
#include "ui/switch.h"

namespace kest_ui {

using iplug::igraphics::EUIResizerMode;
using iplug::igraphics::IBitmap;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGEditorDelegate;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

// Parameter indexes as the plug-in defines them.
constexpr int kClipThresholdParam = 3;
constexpr int kClipperEnabledParam = 7;
constexpr int kLimiterEnabledParam = 8;
constexpr int kConstantGainParam = 9;
// The dials, clipper section first.
constexpr int kDialParams[6] = {0, 1, 2, 4, 5, 6};

// Gives an empty string when the delegate has no such parameter. Dial stores the returned pointer
// without copying the characters, so the name must outlive the control.
const char* ParamName(IGraphics& g, int paramIdx) {
  const iplug::IParam* param = g.GetDelegate().GetParam(paramIdx);
  return param ? param->GetName() : "";
}

void AttachButton(IGraphics& g, const IRECT& r, const char* label, const ButtonBinding& b) {
  g.AttachControl(new Button(r, label, b.lit, b.action));
}

// Only the selectors of the shown view are visible.
void AttachSelector(IGraphics& g, const IRECT& r, std::int32_t* field, std::int32_t count,
                    OptionFormatter text, const EditorBindings& b, int tag, bool shown) {
  // The field must not be null: the selector dereferences it on each draw and left press without a
  // test.
  IControl* c = g.AttachControl(new ScaleSelector(r, field, count, text, b.onScaleChange), tag);
  // A hidden selector stays attached under its tag, so a change of view can show it without
  // building it again.
  c->Hide(!shown);
}

// The switch keeps only the label's pointer; the callers pass literals.
Switch* MakeSwitch(const IRECT& r, int paramIdx, const char* label) {
  auto* s = new Switch(r, paramIdx, 2);
  s->SetLabel(label);
  return s;
}

} // namespace

std::unique_ptr<IGraphics> MakeEditorGraphics(IGEditorDelegate& delegate) {
  return std::make_unique<IGraphics>(delegate, kCanvasWidth, kCanvasHeight, kFramesPerSecond, 1.f);
}

void LayoutEditor(IGraphics& g, const EditorBindings& b) {
  // Registers the face under the key that KestText puts into each style, so it has to be loaded
  // before any text is drawn.
  g.LoadFont(kFontKey, kFontFile);
  const IBitmap panelImage = g.LoadBitmap("kest-v2-panel.png", 1);
  const IBitmap knobImage = g.LoadBitmap("kest-v2-knob.png", 1);

  const IRECT all{0.f, 0.f, static_cast<float>(g.Width()), static_cast<float>(g.Height())};
  // The lambda captures the bitmap by value because the local is gone by the time the control
  // draws.
  g.AttachControl(
      new Surface(all, [panelImage](IGraphics& gc) { DrawBackground(gc, panelImage); }));
  const IRECT displayBox{28.f, 70.f, 1092.f, 372.f};
  // Without displayInputs there is nothing to compare between repaints, so a plain Surface runs
  // drawDisplay each time.
  IControl* display = b.displayInputs
                          ? new AnalysisDisplaySurface(displayBox, b.drawDisplay, b.displayInputs)
                          : new Surface(displayBox, b.drawDisplay);
  g.AttachControl(display, kTagDisplay)->SetOpaqueRECT(AnalysisDisplayOpaqueRECT());

  // Three selectors share this box. They cannot overlap on screen, because b.view equals at most
  // one of 0, 1 and 2. The change selector has a box of its own and appears together with the
  // spectrum selector.
  const IRECT scaleBox{251.f, 80.f, 458.f, 106.f};
  AttachSelector(g, scaleBox, b.levelsScale, 5, LevelRangeText, b, kTagLevelsSelector, b.view == 0);
  AttachSelector(g, scaleBox, b.depthScale, 6, DepthText, b, kTagDepthSelector, b.view == 1);
  AttachSelector(g, scaleBox, b.spectrumScale, 5, LevelRangeText, b, kTagSpectrumSelector,
                 b.view == 2);
  AttachSelector(g, IRECT{465.f, 80.f, 663.f, 106.f}, b.changeScale, 6, ChangeText, b,
                 kTagChangeSelector, b.view == 2);

  g.AttachControl(new Surface(IRECT{732.f, 13.f, 1010.f, 61.f}, b.drawReadout), kTagReadout);

  AttachButton(g, IRECT{1016.f, 24.f, 1081.f, 51.f}, "Reset", b.reset);
  static constexpr const char* kViewNames[3] = {"Levels", "Reduction", "Spectrum"};
  for (int i = 0; i < 3; ++i) {
    // Buttons 94 wide start 100 apart: at 768, 868 and 968, the last ending at 1062.
    const float dx = 100.f * static_cast<float>(i);
    AttachButton(g, IRECT{768.f + dx, 80.f, 862.f + dx, 106.f}, kViewNames[i],
                 b.views[static_cast<size_t>(i)]);
  }
  AttachButton(g, IRECT{675.f, 80.f, 752.f, 106.f}, "Hold", b.hold);
  static constexpr const char* kPairNames[2] = {"Clipper", "Limiter"};
  for (int i = 0; i < 2; ++i) {
    // Buttons 83 wide start 90 apart: 620 to 703 and 710 to 793, which leaves 15 units before "At
    // peak".
    const float dx = 90.f * static_cast<float>(i);
    AttachButton(g, IRECT{620.f + dx, 332.f, 703.f + dx, 359.f}, kPairNames[i],
                 b.pairs[static_cast<size_t>(i)]);
  }
  AttachButton(g, IRECT{808.f, 332.f, 889.f, 359.f}, "At peak", b.atPeak);

  g.AttachControl(MakeSwitch(IRECT{448.f, 399.f, 534.f, 428.f}, kClipperEnabledParam, "Active"));
  g.AttachControl(MakeSwitch(IRECT{992.f, 399.f, 1078.f, 428.f}, kLimiterEnabledParam, "Active"));

  for (int i = 0; i < 6; ++i) {
    const int paramIdx = kDialParams[i];
    // Each section has three columns, and the second section lies 548 to the right: i = 4 is the
    // middle column, so 318 + 548 = 866.
    const float cx = (i % 3 == 0 ? 131.f : (i % 3 == 1 ? 318.f : 461.f)) + (i >= 3 ? 548.f : 0.f);
    const float r = i % 3 == 0 ? 63.f : 43.f;
    // Raises larger dials more: radius 63 puts the centre at 534, radius 43 at about 540.7.
    const float cy = 555.f - r / 3.f;
    const IRECT bounds{cx - r - 5.f, cy - r - 30.f, cx + r + 5.f, cy + r + 35.f};
    auto* dial = new Dial(bounds, paramIdx, knobImage, cx, cy, r, ParamName(g, paramIdx),
                          i < 3 ? amber : sage);
    // Dial::Draw picks its own styles, so this one does not change the painted name or value.
    dial->SetText(KestText(16.f, ink));
    dial->SetTextEntryAllowed(true);
    // The tag follows the parameter index, not the loop index: i = 3 is parameter 4 and gets tag
    // 204.
    g.AttachControl(dial, kTagParamBase + paramIdx);
  }

  g.AttachControl(new Rail(IRECT{35.f, 627.f, 531.f, 665.f}, kClipThresholdParam),
                  kTagParamBase + kClipThresholdParam);
  g.AttachControl(
      MakeSwitch(IRECT{596.f, 632.f, 756.f, 662.f}, kConstantGainParam, "Constant gain"),
      kTagParamBase + kConstantGainParam);
  g.AttachControl(new Surface(IRECT{790.f, 628.f, 1068.f, 666.f}, DrawCaption));

  // At these limits the 1120 x 710 canvas measures 728 x 461.5 and 1680 x 1065.
  g.SetScaleConstraints(kMinScale, kMaxScale);
  g.AttachCornerResizer(EUIResizerMode::Scale, false, IColor{0, 0, 0, 10}, IColor{0, 0, 0, 255},
                        IColor{0, 0, 0, 255}, 20.f);
  g.EnableTooltips(true);
}

} // namespace kest_ui
