#include "framework/plug/iplug_clap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "framework/plug/scoped_denormals.h"

namespace iplug {

namespace {

std::vector<std::pair<int, int>> ParseChannelIO(const char* text) {
  std::vector<std::pair<int, int>> configs;
  std::istringstream in(text ? text : "");
  std::string token;
  while (in >> token) {
    int nIn = 0, nOut = 0;
    if (std::sscanf(token.c_str(), "%d-%d", &nIn, &nOut) == 2)
      configs.emplace_back(nIn, nOut);
  }
  return configs;
}

const char* PortType(int channels) {
  return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

void CopyName(char* dest, const char* src) {
  std::snprintf(dest, CLAP_NAME_SIZE, "%s", src);
}

} // namespace

// The extension records and their functions. Each function finds its instance
// through plugin_data; the tables themselves are constant.
struct ClapExtensions {
  // clap.params
  static uint32_t ParamsCount(const clap_plugin* p) noexcept {
    return IPlugCLAP::Self(p)->NParams();
  }

  static bool ParamsGetInfo(const clap_plugin* p, uint32_t index, clap_param_info* info) noexcept {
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
    info->cookie = nullptr;
    CopyName(info->name, param->GetName());
    std::snprintf(info->module, CLAP_PATH_SIZE, "%s", param->GetGroup());
    if (param->Type() == IParam::kTypeBool) {
      info->min_value = param->GetMin();
      info->max_value = param->GetMax();
      info->default_value = param->GetDefault();
    } else {
      info->min_value = 0.0;
      info->max_value = 1.0;
      info->default_value = param->GetDefault(true);
    }
    return true;
  }

  static bool ParamsGetValue(const clap_plugin* p, clap_id id, double* value) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!value || id >= static_cast<uint32_t>(self->NParams()))
      return false;
    const IParam* param = self->GetParam(static_cast<int>(id));
    *value = param->Type() == IParam::kTypeBool ? param->Value() : param->GetNormalized();
    return true;
  }

  static bool ParamsValueToText(const clap_plugin* p, clap_id id, double value, char* display,
                                uint32_t size) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!display || id >= static_cast<uint32_t>(self->NParams()))
      return false;
    const IParam* param = self->GetParam(static_cast<int>(id));
    const double real = param->Type() == IParam::kTypeBool ? value : param->FromNormalized(value);
    return param->GetDisplay(real, display, size);
  }

  static bool ParamsTextToValue(const clap_plugin* p, clap_id id, const char* display,
                                double* value) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!display || !value || id >= static_cast<uint32_t>(self->NParams()))
      return false;
    const IParam* param = self->GetParam(static_cast<int>(id));
    const double real = param->StringToValue(display);
    *value = param->Type() == IParam::kTypeBool ? real : param->ToNormalized(real);
    return true;
  }

  static void ParamsFlush(const clap_plugin* p, const clap_input_events* in,
                          const clap_output_events* out) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    self->ProcessInputEvents(in);
    self->ProcessOutputEvents(out);
  }

  // clap.audio-ports
  static uint32_t AudioPortsCount(const clap_plugin*, bool) noexcept { return 1; }

  static bool AudioPortsGet(const clap_plugin* p, uint32_t index, bool isInput,
                            clap_audio_port_info* info) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!info || index != 0 || self->mIOConfigs.empty())
      return false;
    const auto& io = self->mIOConfigs[static_cast<size_t>(self->mCurrentConfig)];
    const int channels = isInput ? io.nIn : io.nOut;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    CopyName(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_PREFERS_64BITS | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = PortType(channels);
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
  }

  // clap.audio-ports-config
  static uint32_t ConfigCount(const clap_plugin* p) noexcept {
    return static_cast<uint32_t>(IPlugCLAP::Self(p)->mIOConfigs.size());
  }

  static bool ConfigGet(const clap_plugin* p, uint32_t index,
                        clap_audio_ports_config* config) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!config || index >= self->mIOConfigs.size())
      return false;
    const auto& io = self->mIOConfigs[index];
    std::memset(config, 0, sizeof *config);
    config->id = index;
    char name[32];
    std::snprintf(name, sizeof name, "%d-%d", io.nIn, io.nOut);
    CopyName(config->name, name);
    config->input_port_count = io.nIn > 0 ? 1 : 0;
    config->output_port_count = io.nOut > 0 ? 1 : 0;
    config->has_main_input = io.nIn > 0;
    config->main_input_channel_count = static_cast<uint32_t>(io.nIn);
    config->main_input_port_type = PortType(io.nIn);
    config->has_main_output = io.nOut > 0;
    config->main_output_channel_count = static_cast<uint32_t>(io.nOut);
    config->main_output_port_type = PortType(io.nOut);
    return true;
  }

  static bool ConfigSelect(const clap_plugin* p, clap_id id) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (id >= self->mIOConfigs.size() || self->mActive)
      return false;
    self->mCurrentConfig = static_cast<int>(id);
    return true;
  }

  // clap.latency, clap.tail
  static uint32_t LatencyGet(const clap_plugin* p) noexcept {
    return static_cast<uint32_t>(std::max(0, IPlugCLAP::Self(p)->mConfig.latency));
  }
  static uint32_t TailGet(const clap_plugin*) noexcept { return 0; }

  // clap.render
  static bool RenderHasHardRealtimeRequirement(const clap_plugin*) noexcept { return false; }
  static bool RenderSet(const clap_plugin* p, clap_plugin_render_mode mode) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE) {
      self->mRenderingOffline.store(mode == CLAP_RENDER_OFFLINE, std::memory_order_relaxed);
      return true;
    }
    char message[128];
    std::snprintf(message, sizeof message,
                  "host called clap_plugin_render.set_mode with an unknown mode : %d",
                  static_cast<int>(mode));
    self->mHostServices.LogHostMisbehaving(message);
    return false;
  }

  // clap.gui: sizing only until the editor window exists.
  static bool GuiIsApiSupported(const clap_plugin*, const char*, bool) noexcept { return false; }
  static bool GuiGetPreferredApi(const clap_plugin*, const char**, bool*) noexcept { return false; }
  static bool GuiCreate(const clap_plugin* p, const char*, bool) noexcept {
    IPlugCLAP::Self(p)->mEditorCreated = true;
    return true;
  }
  static void GuiDestroy(const clap_plugin* p) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    self->OnUIClose();
    self->mEditorCreated = false;
  }
  static bool GuiSetScale(const clap_plugin*, double) noexcept { return true; }
  static bool GuiGetSize(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!width || !height)
      return false;
    *width = self->mEditorWidth;
    *height = self->mEditorHeight;
    return true;
  }
  static bool GuiCanResize(const clap_plugin* p) noexcept {
    return IPlugCLAP::Self(p)->mConfig.plugHostResize;
  }
  static bool GuiGetResizeHints(const clap_plugin* p, clap_gui_resize_hints* hints) noexcept {
    return hints && IPlugCLAP::Self(p)->GuiGetResizeHints(hints);
  }
  static bool GuiAdjustSize(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
    return width && height && IPlugCLAP::Self(p)->GuiAdjustSize(width, height);
  }
  static bool GuiSetSize(const clap_plugin*, uint32_t, uint32_t) noexcept {
    return true; // no editor window yet: nothing changes
  }
  static bool GuiSetParent(const clap_plugin*, const clap_window*) noexcept { return false; }
  static bool GuiSetTransient(const clap_plugin*, const clap_window*) noexcept { return false; }
  static void GuiSuggestTitle(const clap_plugin*, const char*) noexcept {}
  static bool GuiShow(const clap_plugin*) noexcept { return false; }
  static bool GuiHide(const clap_plugin* p) noexcept {
    IPlugCLAP::Self(p)->OnUIClose();
    return true;
  }

  // clap.state: the parameters' real values, little-endian doubles in index
  // order, nothing else.
  static bool StateSave(const clap_plugin* p, const clap_ostream* stream) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!stream || !stream->write)
      return false;
    std::vector<uint8_t> bytes;
    self->SerializeParams(bytes);
    size_t written = 0;
    while (written < bytes.size()) {
      const int64_t n = stream->write(stream, bytes.data() + written, bytes.size() - written);
      if (n <= 0)
        return false;
      written +=
          static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(bytes.size() - written)));
    }
    return true;
  }

  static bool StateLoad(const clap_plugin* p, const clap_istream* stream) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (!stream || !stream->read)
      return false;
    // Only the first bytes that hold values are kept; the rest of a long
    // stream is read and dropped, so a huge stream costs no memory.
    const size_t keep = static_cast<size_t>(self->NParams()) * 8;
    std::vector<uint8_t> bytes;
    bytes.reserve(keep);
    uint8_t piece[256];
    for (;;) {
      const int64_t n = stream->read(stream, piece, sizeof piece);
      if (n < 0)
        return false;
      if (n == 0)
        break;
      const size_t got = static_cast<size_t>(std::min<int64_t>(n, sizeof piece));
      if (bytes.size() < keep)
        bytes.insert(bytes.end(), piece, piece + std::min(got, keep - bytes.size()));
    }
    return self->UnserializeParams(bytes.data(), bytes.size());
  }

  // clap.timer-support, where the host drives the timer.
  static void TimerOnTimer(const clap_plugin* p, clap_id timerId) noexcept {
    IPlugCLAP* self = IPlugCLAP::Self(p);
    if (timerId == self->mHostTimerId)
      self->OnTimer();
  }

  static constexpr clap_plugin_params kParams = {ParamsCount,       ParamsGetInfo,
                                                 ParamsGetValue,    ParamsValueToText,
                                                 ParamsTextToValue, ParamsFlush};
  static constexpr clap_plugin_audio_ports kAudioPorts = {AudioPortsCount, AudioPortsGet};
  static constexpr clap_plugin_audio_ports_config kAudioPortsConfig = {ConfigCount, ConfigGet,
                                                                       ConfigSelect};
  static constexpr clap_plugin_timer_support kTimerSupport = {TimerOnTimer};
  static constexpr clap_plugin_state kState = {StateSave, StateLoad};
  static constexpr clap_plugin_latency kLatency = {LatencyGet};
  static constexpr clap_plugin_tail kTail = {TailGet};
  static constexpr clap_plugin_render kRender = {RenderHasHardRealtimeRequirement, RenderSet};
  static constexpr clap_plugin_gui kGui = {
      GuiIsApiSupported, GuiGetPreferredApi, GuiCreate,         GuiDestroy,    GuiSetScale,
      GuiGetSize,        GuiCanResize,       GuiGetResizeHints, GuiAdjustSize, GuiSetSize,
      GuiSetParent,      GuiSetTransient,    GuiSuggestTitle,   GuiShow,       GuiHide};
};

IPlugCLAP::IPlugCLAP(const Config& config, const clap_plugin_descriptor* descriptor,
                     const clap_host* host)
    : mEditorWidth(static_cast<uint32_t>(config.plugWidth)),
      mEditorHeight(static_cast<uint32_t>(config.plugHeight)), mConfig(config),
      mChannelIO(config.channelIOStr ? config.channelIOStr : ""), mHostServices(host) {
  mConfig.channelIOStr = mChannelIO.c_str();
  for (const auto& [nIn, nOut] : ParseChannelIO(mChannelIO.c_str()))
    mIOConfigs.push_back({nIn, nOut});

  mPlugin.desc = descriptor;
  mPlugin.plugin_data = this;
  mPlugin.init = [](const clap_plugin* p) noexcept { return Self(p)->Init(); };
  mPlugin.destroy = [](const clap_plugin* p) noexcept { Self(p)->Destroy(); };
  mPlugin.activate = [](const clap_plugin* p, double rate, uint32_t minFrames,
                        uint32_t maxFrames) noexcept {
    return Self(p)->Activate(rate, minFrames, maxFrames);
  };
  mPlugin.deactivate = [](const clap_plugin* p) noexcept { Self(p)->Deactivate(); };
  mPlugin.start_processing = [](const clap_plugin* p) noexcept {
    return Self(p)->StartProcessing();
  };
  mPlugin.stop_processing = [](const clap_plugin* p) noexcept { Self(p)->StopProcessing(); };
  mPlugin.reset = [](const clap_plugin* p) noexcept { Self(p)->Reset(); };
  mPlugin.process = [](const clap_plugin* p, const clap_process* process) noexcept {
    return Self(p)->Process(process);
  };
  mPlugin.get_extension = [](const clap_plugin* p, const char* id) noexcept {
    return Self(p)->GetExtension(id);
  };
  mPlugin.on_main_thread = [](const clap_plugin* p) noexcept { Self(p)->OnMainThread(); };

  mParams.reserve(static_cast<size_t>(std::max(0, config.nParams)));
  for (int i = 0; i < config.nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());

  // Constructed on the host's main thread, so the timer ticks there.
  mTimer = platform::Timer::Create([this] { OnTimer(); }, 20);
}

IPlugCLAP::~IPlugCLAP() = default;

IPlugCLAP* IPlugCLAP::Self(const clap_plugin* plugin) {
  return static_cast<IPlugCLAP*>(plugin->plugin_data);
}

bool IPlugCLAP::Init() noexcept {
  mHostServices.Init();
  if (!mTimer && !mHostServices.RegisterTimer(20, &mHostTimerId))
    mHostTimerId = CLAP_INVALID_ID;
  ChooseAudioConfiguration();
  return true;
}

void IPlugCLAP::ChooseAudioConfiguration() {
  mCurrentConfig = 0;
  clap_track_info info;
  std::memset(&info, 0, sizeof info);
  // GetTrackInfo skips a missing extension and logs an incomplete one.
  if (mHostServices.GetTrackInfo(&info) && (info.flags & CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL)) {
    for (size_t i = 0; i < mIOConfigs.size(); ++i) {
      if (mIOConfigs[i].nIn == info.audio_channel_count &&
          mIOConfigs[i].nOut == info.audio_channel_count) {
        mCurrentConfig = static_cast<int>(i);
        return;
      }
    }
  }
  for (size_t i = 0; i < mIOConfigs.size(); ++i) {
    if (mIOConfigs[i].nIn == 2 && mIOConfigs[i].nOut == 2) {
      mCurrentConfig = static_cast<int>(i);
      return;
    }
  }
}

void IPlugCLAP::Destroy() noexcept {
  if (mEditorCreated) {
    OnUIClose();
    mEditorCreated = false;
  }
  if (mActive)
    Deactivate();
  if (mHostTimerId != CLAP_INVALID_ID)
    mHostServices.UnregisterTimer(mHostTimerId);
  mTimer.reset();
  // Still alive here, so a host that answers a request at once finds an
  // instance to call.
  mHostServices.RunQueuedRequests();
  delete this;
}

bool IPlugCLAP::Activate(double sampleRate, uint32_t, uint32_t maxFrames) noexcept {
  if (!(sampleRate > 0.0) || maxFrames == 0)
    return false;
  mBlockSize = static_cast<int>(maxFrames);
  for (auto& scratch : mScratch)
    scratch.assign(maxFrames, 0.0);
  mScratchInDirty[0] = mScratchInDirty[1] = false;
  mSampleRate = sampleRate;
  OnReset();
  mHostHasTail = mHostServices.UseTail();
  mActive = true;
  return true;
}

void IPlugCLAP::Deactivate() noexcept {
  mActive = false;
}

bool IPlugCLAP::StartProcessing() noexcept {
  mProcessing.store(true, std::memory_order_release);
  return true;
}

void IPlugCLAP::StopProcessing() noexcept {
  mProcessing.store(false, std::memory_order_release);
}

void IPlugCLAP::Reset() noexcept {
  OnReset();
}

const void* IPlugCLAP::GetExtension(const char* id) noexcept {
  if (!id)
    return nullptr;
  if (!std::strcmp(id, CLAP_EXT_PARAMS))
    return &ClapExtensions::kParams;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS))
    return &ClapExtensions::kAudioPorts;
  if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG))
    return &ClapExtensions::kAudioPortsConfig;
  if (!std::strcmp(id, CLAP_EXT_STATE))
    return &ClapExtensions::kState;
  if (!std::strcmp(id, CLAP_EXT_LATENCY))
    return &ClapExtensions::kLatency;
  if (!std::strcmp(id, CLAP_EXT_TAIL))
    return &ClapExtensions::kTail;
  if (!std::strcmp(id, CLAP_EXT_RENDER))
    return &ClapExtensions::kRender;
  if (!mTimer && !std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
    return &ClapExtensions::kTimerSupport;
  if (mConfig.plugHasUI && !std::strcmp(id, CLAP_EXT_GUI))
    return &ClapExtensions::kGui;
  return nullptr;
}

void IPlugCLAP::OnMainThread() noexcept {
  mHostServices.RunQueuedRequests();
}

void IPlugCLAP::OnTimer() {
  ParamFromHost change;
  while (mParamsFromHost.Pop(change)) {
    if (IsEditorOpen())
      SendParameterValueFromDelegate(change.idx, change.value, change.normalized);
  }
  OnIdle();
}

void IPlugCLAP::ProcessBlock(sample** inputs, sample** outputs, int nFrames) {
  for (int c = 0; c < 2; ++c)
    if (outputs[c] != inputs[c])
      std::memcpy(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
}

void IPlugCLAP::ProcessInputEvents(const clap_input_events* in) {
  if (!in || !in->size || !in->get)
    return;
  const uint32_t count = in->size(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header* header = in->get(in, i);
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
      continue;
    if (header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value))
      continue; // notes and MIDI would go to MIDI handling, which nothing here uses
    const auto* event = reinterpret_cast<const clap_event_param_value*>(header);
    if (event->param_id >= static_cast<uint32_t>(NParams()) || std::isnan(event->value))
      continue;
    IParam* param = GetParam(static_cast<int>(event->param_id));
    const bool normalized = param->Type() != IParam::kTypeBool;
    const double real = normalized ? param->FromNormalized(event->value) : event->value;
    param->Set(param->Constrain(real));
    mParamsFromHost.Push({static_cast<int>(event->param_id), event->value, normalized});
  }
}

void IPlugCLAP::ProcessOutputEvents(const clap_output_events* out) {
  ParamToHost entry;
  while (mParamsToHost.Pop(entry)) {
    if (!out || !out->try_push)
      continue;
    if (entry.kind == ParamToHost::Kind::kValue) {
      const IParam* param = GetParam(entry.idx);
      clap_event_param_value event;
      std::memset(&event, 0, sizeof event);
      event.header.size = sizeof event;
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = CLAP_EVENT_PARAM_VALUE;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.idx);
      event.cookie = nullptr;
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value =
          param->Type() == IParam::kTypeBool ? entry.value : param->ToNormalized(entry.value);
      out->try_push(out, &event.header);
    } else {
      clap_event_param_gesture event;
      std::memset(&event, 0, sizeof event);
      event.header.size = sizeof event;
      event.header.time = 0;
      event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
      event.header.type = entry.kind == ParamToHost::Kind::kBeginGesture
                              ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                              : CLAP_EVENT_PARAM_GESTURE_END;
      event.header.flags = 0;
      event.param_id = static_cast<clap_id>(entry.idx);
      out->try_push(out, &event.header);
    }
  }
}

void IPlugCLAP::QueueToHost(ParamToHost::Kind kind, int paramIdx, double value) {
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
  QueueToHost(ParamToHost::Kind::kValue, paramIdx, param->Value());
}

void IPlugCLAP::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  if (paramIdx >= 0 && paramIdx < NParams())
    QueueToHost(ParamToHost::Kind::kBeginGesture, paramIdx, 0.0);
}

void IPlugCLAP::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (paramIdx >= 0 && paramIdx < NParams())
    QueueToHost(ParamToHost::Kind::kEndGesture, paramIdx, 0.0);
}

void IPlugCLAP::EditorResizeFromUI(int width, int height) {
  if (width <= 0 || height <= 0)
    return;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (w != mEditorWidth || h != mEditorHeight)
    mHostServices.RequestResize(w, h);
  mEditorWidth = w;
  mEditorHeight = h;
}

void IPlugCLAP::SerializeParams(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  for (int i = 0; i < NParams(); ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(GetParam(i)->Value());
    for (int b = 0; b < 8; ++b)
      bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
}

bool IPlugCLAP::UnserializeParams(const uint8_t* bytes, size_t size) {
  for (int i = 0; i < NParams(); ++i) {
    const size_t offset = static_cast<size_t>(i) * 8;
    if (size < offset + 8)
      return false; // a short state: what was complete stays set
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b)
      bits |= static_cast<uint64_t>(bytes[offset + static_cast<size_t>(b)]) << (8 * b);
    IParam* param = GetParam(i);
    param->Set(param->Constrain(std::bit_cast<double>(bits))); // a NaN keeps the old value
  }
  if (IsEditorOpen())
    for (int i = 0; i < NParams(); ++i)
      SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
  mHostServices.RunOnMainThread(HostServices::kRequestRescan);
  return true;
}

bool IPlugCLAP::GuiGetResizeHints(clap_gui_resize_hints* hints) {
  hints->can_resize_horizontally = mConfig.plugHostResize;
  hints->can_resize_vertically = mConfig.plugHostResize;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = static_cast<uint32_t>(mConfig.plugWidth);
  hints->aspect_ratio_height = static_cast<uint32_t>(mConfig.plugHeight);
  return true;
}

bool IPlugCLAP::GuiAdjustSize(uint32_t* width, uint32_t* height) {
  *width = std::clamp<uint32_t>(*width, static_cast<uint32_t>(mConfig.plugMinWidth),
                                static_cast<uint32_t>(mConfig.plugMaxWidth));
  *height = std::clamp<uint32_t>(*height, static_cast<uint32_t>(mConfig.plugMinHeight),
                                 static_cast<uint32_t>(mConfig.plugMaxHeight));
  return true;
}

clap_process_status IPlugCLAP::Process(const clap_process* process) noexcept {
  if (!process || !mActive || mBlockSize <= 0)
    return CLAP_PROCESS_ERROR;
  const ScopedDenormals denormals;

  if (const clap_event_transport* transport = process->transport) {
    // The playing bit is all that anything here reads of the transport.
    mTransportPlaying = (transport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
  }

  ProcessInputEvents(process->in_events);

  auto countChannels = [](const clap_audio_buffer* buffers, uint32_t count) {
    uint32_t channels = 0;
    for (uint32_t i = 0; buffers && i < count; ++i)
      if (buffers[i].data32 || buffers[i].data64)
        channels += buffers[i].channel_count;
    return static_cast<int>(std::min<uint32_t>(channels, 2));
  };
  mInChansConnected = countChannels(process->audio_inputs, process->audio_inputs_count);
  mOutChansConnected = countChannels(process->audio_outputs, process->audio_outputs_count);

  const clap_audio_buffer* first = nullptr;
  if (process->audio_inputs_count > 0 && process->audio_inputs)
    first = &process->audio_inputs[0];
  else if (process->audio_outputs_count > 0 && process->audio_outputs)
    first = &process->audio_outputs[0];
  const bool use64 = first && first->data64;

  // A host that passes more frames than it promised at activate still gets
  // its audio processed, in pieces that fit the scratch buffers. A call of
  // 0 frames still makes one block call: the block's parameter and reset
  // work does not depend on frames.
  const uint32_t frames = process->frames_count;
  uint32_t offset = 0;
  do {
    const uint32_t chunk = std::min<uint32_t>(frames - offset, static_cast<uint32_t>(mBlockSize));
    ProcessChunk(process, offset, chunk, use64);
    offset += chunk;
  } while (offset < frames);

  ProcessOutputEvents(process->out_events);

  return mHostHasTail ? CLAP_PROCESS_TAIL : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

void IPlugCLAP::ProcessChunk(const clap_process* process, uint32_t offset, uint32_t frames,
                             bool use64) {
  // An unconnected input reads zeros, even after it carried converted samples.
  for (int c = mInChansConnected; c < 2; ++c) {
    if (mScratchInDirty[c]) {
      std::fill(mScratch[c].begin(), mScratch[c].end(), 0.0);
      mScratchInDirty[c] = false;
    }
  }
  sample* inputs[2] = {mScratch[0].data(), mScratch[1].data()};
  sample* outputs[2] = {mScratch[2].data(), mScratch[3].data()};
  float* outputs32[2] = {nullptr, nullptr};

  // Walk the ports' channels in order, the first two of each direction.
  auto forEachChannel = [](const clap_audio_buffer* buffers, uint32_t count, int limit, auto&& fn) {
    int c = 0;
    for (uint32_t b = 0; buffers && b < count && c < limit; ++b) {
      const clap_audio_buffer& buffer = buffers[b];
      if (!buffer.data32 && !buffer.data64)
        continue;
      for (uint32_t i = 0; i < buffer.channel_count && c < limit; ++i, ++c)
        fn(c, buffer.data32 ? buffer.data32[i] : nullptr,
           buffer.data64 ? buffer.data64[i] : nullptr);
    }
  };

  forEachChannel(process->audio_inputs, process->audio_inputs_count, mInChansConnected,
                 [&](int c, float* d32, double* d64) {
                   if (use64 && d64) {
                     inputs[c] = d64 + offset;
                   } else if (d32) {
                     for (uint32_t s = 0; s < frames; ++s)
                       mScratch[c][s] = static_cast<double>(d32[offset + s]);
                     mScratchInDirty[c] = true;
                   } else {
                     std::fill_n(mScratch[c].begin(), frames, 0.0);
                   }
                 });
  forEachChannel(process->audio_outputs, process->audio_outputs_count, mOutChansConnected,
                 [&](int c, float* d32, double* d64) {
                   if (use64 && d64)
                     outputs[c] = d64 + offset;
                   else if (d32)
                     outputs32[c] = d32 + offset;
                 });

  ProcessBlock(inputs, outputs, static_cast<int>(frames));

  for (int c = 0; c < 2; ++c)
    if (outputs32[c])
      for (uint32_t s = 0; s < frames; ++s)
        outputs32[c][s] = static_cast<float>(outputs[c][s]);
}

} // namespace iplug
