/*
 * Joins the framework, the audio processor and the editor's analysis in one plug-in instance. Each
 * block's parameters go to the processor as one snapshot, together with the transport and output
 * state. Idle ticks pass the capture and the loudness word to the analysis, but only while it has
 * controls, which opening the editor attaches and closing it detaches. An edit of one linked
 * parameter becomes an edit of both.
 */
#include "plugin/kest.h"

#include "plugin/graphics_editor_controls.h"
#include "plugin/kest_config.h"
#include "plugin/parameters.h"
#include "ui/analysis_display.h"
#include "ui/editor_layout.h"
#include "ui/loudness_readout.h"

namespace kest {

Kest::Kest(const clap_plugin_descriptor* descriptor, const clap_host* host)
    : iplug::IPlugCLAP(MakeKestConfig(), descriptor, host) {
  // The parameters must exist before the next line, which reads their values as the processor's
  // starting snapshot.
  DefineParameters(*this);
  mProcessor = std::make_unique<BlockProcessor>(ReadParameters());
  mAnalysis = std::make_unique<AnalysisController>();
  mMakeGraphicsFunc = [](iplug::igraphics::IGEditorDelegate& delegate) {
    return kest_ui::MakeEditorGraphics(delegate);
  };
  mLayoutFunc = [this](iplug::igraphics::IGraphics& g) {
    kest_ui::LayoutEditor(g, MakeEditorBindings());
  };
}

// The callbacks hold this instance and its analysis by reference, so they must not outlive either.
// Loop indices are captured by value, which gives each button its own.
kest_ui::EditorBindings Kest::MakeEditorBindings() {
  using iplug::igraphics::IGraphics;
  using iplug::igraphics::IRECT;
  AnalysisController& a = *mAnalysis;
  kest_ui::EditorBindings b;
  b.reset = {[this] { ResetLoudness(); }, [] { return false; }};
  for (int32_t i = 0; i < 3; ++i)
    b.views[static_cast<size_t>(i)] = {[&a, i] { a.SelectView(i); },
                                       [&a, i] { return a.IsViewLit(i); }};
  b.hold = {[&a] { a.ToggleHold(); }, [&a] { return a.IsHoldLit(); }};
  for (int32_t i = 0; i < 2; ++i)
    b.pairs[static_cast<size_t>(i)] = {[&a, i] { a.SelectPair(i); },
                                       [&a, i] { return a.IsPairLit(i); }};
  b.atPeak = {[&a] { a.ToggleAtPeak(); }, [&a] { return a.IsAtPeakLit(); }};
  b.levelsScale = a.ScaleField(0);
  b.depthScale = a.ScaleField(1);
  b.spectrumScale = a.ScaleField(2);
  b.changeScale = a.ScaleField(3);
  b.onScaleChange = [&a] { a.ScaleChanged(); };
  // A plain copy, not a callback: the view as it is when the layout runs.
  b.view = a.View().view;
  b.drawDisplay = [&a](IGraphics& g) {
    kest_ui::DrawAnalysisDisplay(g, kest_ui::DisplayInputsOf(a));
  };
  b.displayInputs = [&a] { return kest_ui::DisplayInputsOf(a); };
  b.drawReadout = [this, &a](IGraphics& g) {
    uint64_t shown = a.LastShownLoudnessWord();
    kest_ui::DrawLoudnessReadout(g, *mProcessor, shown);
    a.SetLastShownLoudnessWord(shown);
  };
  return b;
}

ParameterSnapshot Kest::ReadParameters() const {
  ParameterSnapshot p;
  for (int i = 0; i < kNumParams; ++i)
    p[static_cast<size_t>(i)] = GetParam(i)->Value();
  return p;
}

void Kest::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) {
  BlockContext context;
  context.sampleRate = GetSampleRate();
  context.renderingOffline = GetRenderingOffline();
  context.transportPlaying = GetTransportIsRunning();
  context.connectedOutputs = NOutChansConnected();
  mProcessor->Process(ReadParameters(), context, inputs, outputs, nFrames);
}

void Kest::OnReset() {
  mProcessor->Reset(GetSampleRate());
}

Kest::~Kest() = default;

void Kest::OnIdle() {
  // Without controls there is nothing to update, so the processor is not read either.
  if (!mAnalysis->Controls())
    return;
  mAnalysis->PeriodicUpdate(
      mProcessor->Capture(), mProcessor->LoudnessWordToShow(),
      {GetParam(kClipperEnabled)->Value(), GetParam(kLimiterEnabled)->Value()});
}

void Kest::OnUIOpen() {
  IPlugCLAP::OnUIOpen();
  // Every opening has a new graphics context: the analysis reaches its
  // controls through a fresh adapter.
  if (iplug::igraphics::IGraphics* ui = GetUI()) {
    mEditorControls = std::make_unique<GraphicsEditorControls>(*ui);
    SetEditorControls(mEditorControls.get());
  }
  mAnalysis->EditorOpened(mProcessor->Capture());
}

void Kest::OnUIClose() {
  // The order matters: the analysis finishes with the capture, then drops its pointer, and only
  // then is the adapter destroyed. Freeing it earlier would leave the analysis with a dangling
  // pointer.
  mAnalysis->EditorClosed(mProcessor->Capture());
  // The controls go with the window.
  mAnalysis->SetControls(nullptr);
  mEditorControls.reset();
}

void Kest::SetEditorControls(EditorControls* controls) {
  mAnalysis->SetControls(controls);
}

void Kest::ResetLoudness() {
  // This only raises a request; the clearing happens in the next processed block, and until then
  // the word to show is 0.
  mProcessor->RequestLoudnessReset();
  mAnalysis->MarkLoudnessReadoutDirty();
}

void Kest::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  const bool linked = (paramIdx == kThreshold || paramIdx == kCeiling) &&
                      GetParam(kConstantGain)->Value() >= 0.5; // NaN counts as off
  if (!linked) {
    SetParameterValueFromUIAndInformHost(paramIdx, normalizedValue);
    return;
  }
  const int partner = paramIdx == kThreshold ? kCeiling : kThreshold;
  iplug::IParam* pi = GetParam(paramIdx);
  iplug::IParam* po = GetParam(partner);

  // Move both by the same amount, as far as the partner has room.
  const double up = po->GetMax() - po->Value();
  const double down = po->GetMin() - po->Value();
  // The step is measured in real units, so both parameters move equally even if their ranges
  // differ.
  const double requested = pi->Constrain(pi->FromNormalized(normalizedValue)) - pi->Value();
  // While the partner is in range, down is at most 0 and up at least 0, so the limits can shorten
  // the step but not reverse it. With 3 units of room above the partner, a requested +5 becomes +3
  // for both.
  double allowed = requested;
  if (allowed < down)
    allowed = down;
  if (allowed > up)
    allowed = up;
  const double nPartner = po->ToNormalized(po->Value() + allowed);
  const double nEdited = pi->ToNormalized(pi->Value() + allowed);

  // The partner gets its own begin and end around the change; none is opened here for the edited
  // parameter.
  BeginInformHostOfParamChangeFromUI(partner);
  SetParameterValueFromUIAndInformHost(partner, nPartner);
  EndInformHostOfParamChangeFromUI(partner);

  if (IsEditorOpen()) {
    SetAllControlsDirty();
    SendControlValueFromDelegate(200 + partner, nPartner);
    // The edited control is sent its value too, since the partner's limit may have stopped it
    // short of where the user moved it.
    SendControlValueFromDelegate(200 + paramIdx, nEdited);
  }
  SetParameterValueFromUIAndInformHost(paramIdx, nEdited);
}

bool Kest::GuiGetResizeHints(clap_gui_resize_hints* hints) {
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = true;
  hints->aspect_ratio_width = kEditorWidth;
  hints->aspect_ratio_height = kEditorHeight;
  return true;
}

iplug::igraphics::EditorSizeRule Kest::GuiSizeRule() const {
  // These values come from the UI's constants, while the hints above use the configured editor
  // size; keep both to the same shape, or the host gets conflicting ratios.
  return {kest_ui::kCanvasWidth, kest_ui::kCanvasHeight, kest_ui::kMinScale, kest_ui::kMaxScale};
}

} // namespace kest
