#include "plugin/kest.h"

#include "plugin/editor_sizing.h"
#include "plugin/kest_config.h"
#include "plugin/parameters.h"

namespace kest {

Kest::Kest(const clap_plugin_descriptor* descriptor, const clap_host* host)
    : iplug::IPlugCLAP(MakeKestConfig(), descriptor, host) {
  DefineParameters(*this);
  mProcessor = std::make_unique<BlockProcessor>(ReadParameters());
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
  const double requested = pi->Constrain(pi->FromNormalized(normalizedValue)) - pi->Value();
  double allowed = requested;
  if (allowed < down)
    allowed = down;
  if (allowed > up)
    allowed = up;
  const double nPartner = po->ToNormalized(po->Value() + allowed);
  const double nEdited = pi->ToNormalized(pi->Value() + allowed);

  BeginInformHostOfParamChangeFromUI(partner);
  SetParameterValueFromUIAndInformHost(partner, nPartner);
  EndInformHostOfParamChangeFromUI(partner);

  if (IsEditorOpen()) {
    SetAllControlsDirty();
    SendControlValueFromDelegate(200 + partner, nPartner);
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

bool Kest::GuiAdjustSize(uint32_t* width, uint32_t* height) {
  AdjustEditorSize(GetEditorScreenScale(), *width, *height);
  return true;
}

float Kest::GuiScaleForSize(uint32_t width, uint32_t height, float screenScale) {
  return FitEditorScale(screenScale, width, height);
}

} // namespace kest
