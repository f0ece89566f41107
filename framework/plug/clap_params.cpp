// "clap.params": the parameters as the host sees them (numbers normalized,
// switches in real values), and the editor's edits on their way to the host.

#include <cstring>

#include "framework/plug/clap_extensions.h"

namespace iplug {

// Describes the parameters to the host, converts their values and text, and queues the editor's
// edits. A parameter's id is its index, so the two are checked and used alike. An edit sets the
// parameter, then QueueToHost puts it in mParamsToHost, where it waits until a process call or
// ParamsFlush runs ProcessOutputEvents. mGestureHasValue tells, for each parameter, whether a
// value was queued since its gesture began.
uint32_t ClapExtensions::ParamsCount(const clap_plugin* p) noexcept {
  return IPlugCLAP::Self(p)->NParams();
}

bool ClapExtensions::ParamsGetInfo(const clap_plugin* p, uint32_t index,
                                   clap_param_info* info) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!info || index >= static_cast<uint32_t>(self->NParams()))
    return false;
  const IParam* param = self->GetParam(static_cast<int>(index));
  std::memset(info, 0, sizeof *info);
  info->id = index;
  info->flags = CLAP_PARAM_REQUIRES_PROCESS;
  if (param->GetCanAutomate())
    info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
  if (param->GetStepped())
    info->flags |= CLAP_PARAM_IS_STEPPED;
  // No cookie is needed: ProcessInputEvents finds the parameter by its id.
  info->cookie = nullptr;
  CopyName(info->name, param->GetName());
  std::snprintf(info->module, CLAP_PATH_SIZE, "%s", param->GetGroup());
  if (param->Type() == IParam::kTypeBool) {
    info->min_value = param->GetMin();
    info->max_value = param->GetMax();
    info->default_value = param->GetDefault();
  } else {
    // The host sees 0 to 1 whatever the real range: a number from -12 to 12 is still reported as 0
    // to 1, so its default must be normalized too.
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = param->GetDefault(true);
  }
  return true;
}

bool ClapExtensions::ParamsGetValue(const clap_plugin* p, clap_id id, double* value) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!value || id >= static_cast<uint32_t>(self->NParams()))
    return false;
  const IParam* param = self->GetParam(static_cast<int>(id));
  *value = param->Type() == IParam::kTypeBool ? param->Value() : param->GetNormalized();
  return true;
}

bool ClapExtensions::ParamsValueToText(const clap_plugin* p, clap_id id, double value,
                                       char* display, uint32_t size) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!display || id >= static_cast<uint32_t>(self->NParams()))
    return false;
  const IParam* param = self->GetParam(static_cast<int>(id));
  // The host passes the value in its own scale, while GetDisplay takes the real one.
  const double real = param->Type() == IParam::kTypeBool ? value : param->FromNormalized(value);
  return param->GetDisplay(real, display, size);
}

bool ClapExtensions::ParamsTextToValue(const clap_plugin* p, clap_id id, const char* display,
                                       double* value) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!display || !value || id >= static_cast<uint32_t>(self->NParams()))
    return false;
  const IParam* param = self->GetParam(static_cast<int>(id));
  const double real = param->StringToValue(display);
  *value = param->Type() == IParam::kTypeBool ? real : param->ToNormalized(real);
  return true;
}

// Does the event work of a process call without audio. With a null out the queue is still emptied,
// and its entries are dropped.
void ClapExtensions::ParamsFlush(const clap_plugin* p, const clap_input_events* in,
                                 const clap_output_events* out) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  self->ProcessInputEvents(in);
  self->ProcessOutputEvents(out);
}

void IPlugCLAP::QueueToHost(ParamToHost::Kind kind, int paramIdx, double value) {
  // Pushed before the flush is requested, so the entry is there when the flush comes. While
  // processing no request is needed, as the next process call empties the queue.
  mParamsToHost.Push({kind, paramIdx, value});
  if (!IsProcessing())
    mHostServices.RunOnMainThread(HostServices::kRequestFlush);
}

void IPlugCLAP::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  SetParameterValueFromUIAndInformHost(paramIdx, normalizedValue);
}

void IPlugCLAP::SetParameterValueFromUIAndInformHost(int paramIdx, double normalizedValue) {
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  IParam* param = GetParam(paramIdx);
  param->Set(param->Constrain(param->FromNormalized(normalizedValue)));
  OnParamChangeUI(paramIdx);
  // Queues the real value as it stands after Constrain, not the one passed in; ProcessOutputEvents
  // normalizes it for the host unless it is a switch.
  QueueToHost(ParamToHost::Kind::kValue, paramIdx, param->Value());
  mGestureHasValue[static_cast<size_t>(paramIdx)] = true;
}

void IPlugCLAP::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  mGestureHasValue[static_cast<size_t>(paramIdx)] = false;
  QueueToHost(ParamToHost::Kind::kBeginGesture, paramIdx, 0.0);
}

// Queues the end last, after at least one value: a press and release without a change gives begin,
// value, end.
void IPlugCLAP::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  // A press and release without a change: the host still learns the value
  // the gesture ends at, which is the one it began at.
  if (!mGestureHasValue[static_cast<size_t>(paramIdx)])
    QueueToHost(ParamToHost::Kind::kValue, paramIdx, GetParam(paramIdx)->Value());
  // Stays true until the next begin, so a second end in a row queues no further value.
  mGestureHasValue[static_cast<size_t>(paramIdx)] = true;
  QueueToHost(ParamToHost::Kind::kEndGesture, paramIdx, 0.0);
}

} // namespace iplug
