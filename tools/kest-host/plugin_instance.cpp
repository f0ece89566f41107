/*
 * Carries one plug-in from creation to destruction and remembers how far it got. The constructor
 * creates the plug-in, checks its function table, runs init and only then looks up extensions. The
 * start and stop methods record each result in mActive and mProcessing, and the destructor uses
 * those two flags to unwind in reverse order. Callback requests arrive through the shared
 * HostRecord and are served by ServiceMainThread.
 */
#include "plugin_instance.h"

#include <string>

#include "clap_module.h"
#include "failure.h"
#include "host_record.h"

namespace kest_host {

namespace {

// Returns null both when get_extension is missing and when the plug-in does not know the id, so
// callers test one thing.
template <typename T> const T* Extension(const clap_plugin* plugin, const char* id) {
  if (!plugin->get_extension)
    return nullptr;
  return static_cast<const T*>(plugin->get_extension(plugin, id));
}

} // namespace

PluginInstance::PluginInstance(const ClapModule& module, HostRecord& host) : mHost(host) {
  const clap_plugin_factory* factory = module.Factory();
  const char* id = module.Descriptor()->id;
  mPlugin = factory->create_plugin(factory, host.Host(), id);
  if (!mPlugin)
    throw RuntimeFailure(std::string("the factory did not create ") + id);
  if (!mPlugin->init || !mPlugin->destroy || !mPlugin->activate || !mPlugin->deactivate ||
      !mPlugin->start_processing || !mPlugin->stop_processing || !mPlugin->process) {
    // A throwing constructor never reaches the destructor, so the plug-in must be destroyed here;
    // destroy itself may be the missing function.
    if (mPlugin->destroy)
      mPlugin->destroy(mPlugin);
    throw RuntimeFailure(std::string(id) + " has an incomplete clap_plugin record");
  }
  if (!mPlugin->init(mPlugin)) {
    mPlugin->destroy(mPlugin);
    throw RuntimeFailure(std::string(id) + ": init failed");
  }

  // An extension with a missing function is treated as absent.
  if (auto* e = Extension<clap_plugin_params>(mPlugin, CLAP_EXT_PARAMS);
      e && e->count && e->get_info && e->get_value && e->value_to_text && e->text_to_value &&
      e->flush)
    mParams = e;
  if (auto* e = Extension<clap_plugin_audio_ports>(mPlugin, CLAP_EXT_AUDIO_PORTS);
      e && e->count && e->get)
    mAudioPorts = e;
  if (auto* e = Extension<clap_plugin_audio_ports_config>(mPlugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
      e && e->count && e->get && e->select)
    mPortsConfig = e;
  if (auto* e = Extension<clap_plugin_state>(mPlugin, CLAP_EXT_STATE); e && e->save && e->load)
    mState = e;
  if (auto* e = Extension<clap_plugin_render>(mPlugin, CLAP_EXT_RENDER); e && e->set)
    mRender = e;
  if (auto* e = Extension<clap_plugin_latency>(mPlugin, CLAP_EXT_LATENCY); e && e->get)
    mLatency = e;
  if (auto* e = Extension<clap_plugin_tail>(mPlugin, CLAP_EXT_TAIL); e && e->get)
    mTail = e;
  // The plug-in may have asked for a main-thread callback during init or the extension lookups.
  ServiceMainThread();
}

PluginInstance::~PluginInstance() {
  // Processing is stopped by the render thread itself; this only covers a
  // failure between start and stop on the same thread.
  if (mProcessing)
    StopProcessing();
  if (mActive)
    Deactivate();
  // A pending callback is served before destroy, since the plug-in pointer is dead afterwards.
  ServiceMainThread();
  mPlugin->destroy(mPlugin);
}

void PluginInstance::Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  if (!TryActivate(sampleRate, minFrames, maxFrames))
    throw RuntimeFailure("the plug-in refused to activate at " +
                         std::to_string(static_cast<long long>(sampleRate)) + " Hz");
}

bool PluginInstance::TryActivate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  // The flag takes the plug-in's answer, so after a refusal the destructor does not call
  // deactivate.
  mActive = mPlugin->activate(mPlugin, sampleRate, minFrames, maxFrames);
  return mActive;
}

void PluginInstance::Deactivate() {
  mPlugin->deactivate(mPlugin);
  mActive = false;
}

bool PluginInstance::StartProcessing() {
  mProcessing = mPlugin->start_processing(mPlugin);
  return mProcessing;
}

void PluginInstance::StopProcessing() {
  mPlugin->stop_processing(mPlugin);
  mProcessing = false;
}

void PluginInstance::ServiceMainThread() {
  if (mHost.TakeCallbackRequest() && mPlugin->on_main_thread)
    mPlugin->on_main_thread(mPlugin);
}

} // namespace kest_host
