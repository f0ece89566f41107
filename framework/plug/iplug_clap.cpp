/*
 * Builds the clap_plugin record that the host calls and carries the instance from construction to
 * its deletion in Destroy. The record's functions are small lambdas that find the instance through
 * plugin_data and forward to its member functions. Init looks up the host's services, Activate
 * sizes the scratch buffers and resets the program, and Destroy closes whatever is still open.
 * OnTimer moves queued parameter changes from the host to the open editor and does the editor's
 * regular upkeep.
 */
#include "framework/plug/iplug_clap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "framework/editor/igraphics_window_client.h"
#include "framework/plug/clap_extensions.h"

namespace iplug {

namespace {

// Reads pairs separated by white space: "1-1 2-2" gives {1, 1} and {2, 2}. A token without two
// numbers, such as "2", is skipped, and null text gives an empty list.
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

} // namespace

// "clap.timer-support", where the host drives the 20 ms tick.
void ClapExtensions::TimerOnTimer(const clap_plugin* p, clap_id timerId) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  // Ticks that carry another timer's id are ignored.
  if (timerId == self->mHostTimerId)
    self->OnTimer();
}

IPlugCLAP::IPlugCLAP(const Config& config, const clap_plugin_descriptor* descriptor,
                     const clap_host* host)
    : mEditorWidth(static_cast<uint32_t>(config.plugWidth)),
      mEditorHeight(static_cast<uint32_t>(config.plugHeight)), mConfig(config),
      mChannelIO(config.channelIOStr ? config.channelIOStr : ""), mHostServices(host) {
  // The copied configuration still points at the caller's text; from here on it points at the
  // instance's own copy, which must not be changed afterwards.
  mConfig.channelIOStr = mChannelIO.c_str();
  for (const auto& [nIn, nOut] : ParseChannelIO(mChannelIO.c_str()))
    mIOConfigs.push_back({nIn, nOut});

  mPlugin.desc = descriptor;
  mPlugin.plugin_data = this;
  // The lambdas capture nothing, which lets them convert to the plain function pointers of the C
  // record; the instance comes from plugin_data instead.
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

  // Stopped until an editor opens.
  mTimer = platform::Timer::Create([this] { OnTimer(); }, 20);

  // A negative count would become a huge size_t in reserve; clamped to 0 it reserves nothing, and
  // the loop below adds no parameters.
  mParams.reserve(static_cast<size_t>(std::max(0, config.nParams)));
  for (int i = 0; i < config.nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
  mGestureHasValue.assign(mParams.size(), false);

  // An editor of the configured size with nothing in it but, where the host
  // may resize it, the corner handle; a plug-in installs its own procedures.
  mMakeGraphicsFunc = [this](igraphics::IGEditorDelegate& delegate) {
    return std::make_unique<igraphics::IGraphics>(delegate, mConfig.plugWidth, mConfig.plugHeight,
                                                  60, 1.f);
  };
  mLayoutFunc = [this](igraphics::IGraphics& ui) {
    const float w = static_cast<float>(mConfig.plugWidth);
    // The limits are ratios to the configured width: with plugWidth 600, plugMinWidth 300 and
    // plugMaxWidth 1200 the scale may run from 0.5 to 2. plugWidth must not be 0.
    ui.SetScaleConstraints(static_cast<float>(mConfig.plugMinWidth) / w,
                           static_cast<float>(mConfig.plugMaxWidth) / w);
    if (mConfig.plugHostResize)
      ui.AttachCornerResizer(igraphics::EUIResizerMode::Scale, false, {0, 0, 0, 10}, {0, 0, 0, 255},
                             {0, 0, 0, 255}, 20.f);
  };
}

IPlugCLAP::~IPlugCLAP() = default;

IPlugCLAP* IPlugCLAP::Self(const clap_plugin* plugin) {
  return static_cast<IPlugCLAP*>(plugin->plugin_data);
}

bool IPlugCLAP::Init() noexcept {
  // Nothing is registered with the host here: a host may learn the
  // plug-in's extensions only after init, and refuse a timer before.
  mHostServices.Init();
  ChooseAudioConfiguration();
  return true;
}

void IPlugCLAP::Destroy() noexcept {
  // A host may destroy the plug-in with the editor open or the instance active, so both are wound
  // down here first. The timers stop before the members they use go away.
  if (mEditorCreated)
    GuiDestroy();
  if (mActive)
    Deactivate();
  StopEditorTimers();
  mTimer.reset();
  // Still alive here, so a host that answers a request at once finds an
  // instance to call.
  mHostServices.RunQueuedRequests();
  // The instance must have been created with new. mPlugin is one of its members, so the host's
  // clap_plugin pointer ends here too, and nothing may touch a member after this line.
  delete this;
}

bool IPlugCLAP::Activate(double sampleRate, uint32_t, uint32_t maxFrames) noexcept {
  // Written as a negated comparison so that a NaN rate is refused as well; sampleRate <= 0.0 would
  // let it through.
  if (!(sampleRate > 0.0) || maxFrames == 0)
    return false;
  mBlockSize = static_cast<int>(maxFrames);
  for (auto& scratch : mScratch)
    scratch.assign(maxFrames, 0.0);
  // All four buffers have just been filled with zeros, so neither input holds old samples.
  mScratchInDirty[0] = mScratchInDirty[1] = false;
  // Stored before OnReset, because the program reads GetSampleRate there to prepare itself.
  mSampleRate = sampleRate;
  OnReset();
  mHostHasTail = mHostServices.UseTail();
  mActive = true;
  return true;
}

// The scratch buffers keep their memory; the next Activate sizes and clears them again.
void IPlugCLAP::Deactivate() noexcept {
  mActive = false;
}

bool IPlugCLAP::StartProcessing() noexcept {
  // Pairs with the acquire load in IsProcessing.
  mProcessing.store(true, std::memory_order_release);
  return true;
}

void IPlugCLAP::StopProcessing() noexcept {
  mProcessing.store(false, std::memory_order_release);
}

void IPlugCLAP::Reset() noexcept {
  OnReset();
}

// Ids are compared by content, since the host's string need not be the same pointer as the
// constant. An unknown or null id gives null, which tells the host the extension is not offered.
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
  // The host's timer and descriptor watch are offered only where the platform gave no timer of its
  // own; otherwise two sources could drive the tick.
  if (!mTimer && !std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
    return &ClapExtensions::kTimerSupport;
  if (!mTimer && !std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT))
    return &ClapExtensions::kPosixFdSupport;
  // A plug-in configured without an editor hides the gui extension altogether.
  if (mConfig.plugHasUI && !std::strcmp(id, CLAP_EXT_GUI))
    return &ClapExtensions::kGui;
  return nullptr;
}

void IPlugCLAP::OnMainThread() noexcept {
  mHostServices.RunQueuedRequests();
}

void IPlugCLAP::OnTimer() {
  ParamFromHost change;
  // The queue is emptied even with no editor open, so old changes are not replayed into an editor
  // opened later.
  while (mParamsFromHost.Pop(change)) {
    if (IsEditorOpen())
      SendParameterValueFromDelegate(change.idx, change.value, change.normalized);
  }
  FollowParentScreenScale();
  CloseLostEditorWindow(); // a window that draws on its own may have run out of memory
  OnIdle();
  PumpEditorWindow();     // what the update changed, shown at once
  RequestPendingResize(); // last: the host may close the editor in it
}

} // namespace iplug
