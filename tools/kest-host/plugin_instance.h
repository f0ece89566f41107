#pragma once

// One instance of the module's plug-in, carried through the CLAP life cycle:
// created and initialised on construction; activate, start_processing and
// their counterparts on request; and on destruction stopped, deactivated and
// destroyed from whatever state it is in. Extension records are looked up
// once, after init, and kept only when every function is present.

#include <cstdint>

#include <clap/clap.h>

namespace kest_host {

class ClapModule;
class HostRecord;

class PluginInstance {
public:
  // Throws RuntimeFailure when the factory or init refuses.
  PluginInstance(const ClapModule& module, HostRecord& host);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const clap_plugin* Plugin() const { return mPlugin; }
  HostRecord& Host() const { return mHost; }

  // Null when the plug-in does not offer the extension (or offers it incomplete).
  const clap_plugin_params* Params() const { return mParams; }
  const clap_plugin_audio_ports* AudioPorts() const { return mAudioPorts; }
  const clap_plugin_audio_ports_config* PortsConfig() const { return mPortsConfig; }
  const clap_plugin_state* State() const { return mState; }
  const clap_plugin_render* Render() const { return mRender; }
  const clap_plugin_latency* Latency() const { return mLatency; }
  const clap_plugin_tail* Tail() const { return mTail; }

  // [main thread] Activate throws RuntimeFailure when the plug-in refuses;
  // TryActivate returns false.
  void Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  bool TryActivate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void Deactivate();
  bool Active() const { return mActive; }

  // [audio thread, active]
  bool StartProcessing();
  void StopProcessing();

  // [main thread] Runs on_main_thread when the plug-in asked for it.
  void ServiceMainThread();

private:
  HostRecord& mHost;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_params* mParams = nullptr;
  const clap_plugin_audio_ports* mAudioPorts = nullptr;
  const clap_plugin_audio_ports_config* mPortsConfig = nullptr;
  const clap_plugin_state* mState = nullptr;
  const clap_plugin_render* mRender = nullptr;
  const clap_plugin_latency* mLatency = nullptr;
  const clap_plugin_tail* mTail = nullptr;
  bool mActive = false;
  bool mProcessing = false;
};

} // namespace kest_host
