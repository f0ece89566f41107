/*
 * Renders one audio file through the plug-in and reports on it. RunRender checks paths and channel
 * count, loads the module, prepares an instance, renders all blocks between Activate and
 * Deactivate, and commits the output last. PrepareInstance and the check functions stand alone so
 * that other commands can share them. Failures are thrown as exceptions, and the scoped objects
 * then unwind in reverse order of creation.
 */
#include "render_job.h"

#include <memory>
#include <optional>

#include "audio_file.h"
#include "block_renderer.h"
#include "clap_module.h"
#include "failure.h"
#include "file_identity.h"
#include "host_record.h"
#include "loudness_measurement.h"
#include "plugin_instance.h"
#include "progress_bar.h"
#include "replacing_file.h"
#include "state_file.h"

namespace kest_host {

// Makes the plug-in's main ports as wide as the file: the configuration of
// that width is selected while inactive; a plug-in without configurations
// must already have it.
void MatchChannels(PluginInstance& instance, uint32_t channels) {
  const clap_plugin* plugin = instance.Plugin();
  if (const clap_plugin_audio_ports_config* configs = instance.PortsConfig()) {
    const uint32_t count = configs->count(plugin);
    for (uint32_t i = 0; i < count; ++i) {
      clap_audio_ports_config config{};
      if (!configs->get(plugin, i, &config))
        continue;
      // Both main ports must match: for a stereo file, a configuration with 1 channel in and 2 out
      // is passed over. The first match wins.
      if (config.has_main_input && config.has_main_output &&
          config.main_input_channel_count == channels &&
          config.main_output_channel_count == channels) {
        if (!configs->select(plugin, config.id))
          throw RuntimeFailure("the plug-in refused its audio configuration \"" +
                               std::string(config.name) + "\"");
        // The plug-in may request a main-thread callback in response to the selection, so it is
        // served before the ports are read.
        instance.ServiceMainThread();
        break;
      }
    }
  }

  // The ports are read after any selection, as selecting a configuration can change them. This
  // check decides, so a plug-in with no matching configuration still passes if its current ports
  // fit.
  const clap_plugin_audio_ports* ports = instance.AudioPorts();
  if (!ports || ports->count(plugin, true) < 1 || ports->count(plugin, false) < 1)
    throw RuntimeFailure("the plug-in has no audio input and output");
  for (bool input : {true, false}) {
    clap_audio_port_info info{};
    if (!ports->get(plugin, 0, input, &info) || info.channel_count != channels)
      throw RuntimeFailure("the plug-in offers no configuration for " + std::to_string(channels) +
                           (channels == 1 ? " channel" : " channels"));
  }
}

bool Supports64Bit(const PluginInstance& instance) {
  // Needs an instance whose AudioPorts is not null. MatchChannels throws when it is null, so
  // calling this after PrepareInstance meets that.
  const clap_plugin_audio_ports* ports = instance.AudioPorts();
  for (bool input : {true, false}) {
    clap_audio_port_info info{};
    if (!ports->get(instance.Plugin(), 0, input, &info) ||
        !(info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS))
      return false;
  }
  return true;
}

void CheckRenderFiles(const RenderRequest& request) {
  if (SameFile(request.input, request.output))
    throw UsageError("OUT is the input file " + request.input +
                     "; kest-host never overwrites its input");
  // An empty saveState means no state file is wanted, so only a given path is compared with the
  // two audio files.
  if (!request.saveState.empty() &&
      (SameFile(request.saveState, request.input) || SameFile(request.saveState, request.output)))
    throw UsageError("--save-state " + request.saveState + " would overwrite an audio file");
}

void CheckRenderChannels(const std::string& path, const SF_INFO& format) {
  if (format.channels < 1 || format.channels > 2)
    throw RuntimeFailure(path + " has " + std::to_string(format.channels) +
                         " channels; kest-host renders mono and stereo files only");
}

uint32_t CheckPlayedChannels(const std::string& path, const SF_INFO& format) {
  if (format.channels < 1 || format.channels > 2)
    throw RuntimeFailure(path + " has " + std::to_string(format.channels) +
                         " channels; kest-host plays mono and stereo files only");
  // The cast from int cannot go wrong here, since only 1 or 2 gets this far.
  return static_cast<uint32_t>(format.channels);
}

std::vector<ParameterSetting> PrepareInstance(PluginInstance& instance,
                                              const std::vector<std::string>& settings,
                                              const std::string& loadState, uint32_t channels) {
  std::vector<ParameterSetting> applied = ResolveSettings(instance, settings);
  // The state is loaded before the settings are applied; the other way round, it would overwrite
  // the values given on the command line.
  if (!loadState.empty())
    LoadStateFile(instance, loadState);
  ApplySettings(instance, applied);
  MatchChannels(instance, channels);
  return applied;
}

RenderReport RunRender(const RenderRequest& request) {
  CheckRenderFiles(request);
  AudioReader input(request.input);
  const SF_INFO& format = input.Info();
  // Rejecting the channel count here spares loading the module for a file that cannot be rendered.
  CheckRenderChannels(request.input, format);
  const auto channels = static_cast<uint32_t>(format.channels);

  ClapModule module(request.modulePath);
  HostRecord host;
  // Declared outside the inner block so that the report outlives the instance, which must be gone
  // before module is destroyed.
  std::optional<RenderReport> report;
  {
    PluginInstance instance(module, host);
    RenderReport r;
    r.pluginName = module.Descriptor()->name ? module.Descriptor()->name : "plug-in";
    r.pluginVersion = module.Descriptor()->version ? module.Descriptor()->version : "";
    r.input = request.input;
    r.output = request.output;
    r.format = format;
    r.outputFormat = ChooseOutputFormat(request.output, format);
    r.blockSize = request.blockSize;

    r.settings = PrepareInstance(instance, request.settings, request.loadState, channels);
    // 32-bit buffers are used on request or when either main port lacks 64-bit support. The ports
    // have their final width by now.
    r.float32 = request.float32 || !Supports64Bit(instance);
    if (const clap_plugin_render* render = instance.Render())
      render->set(instance.Plugin(), CLAP_RENDER_OFFLINE);

    // Both targets exist as temporaries before the render, so an unwritable
    // folder fails early, and both are put in place only after it succeeded.
    SF_INFO outputInfo = format;
    // The output keeps the input's sample rate and channel count; only the file format is
    // replaced.
    outputInfo.format = r.outputFormat.format;
    AudioWriter output(request.output, outputInfo);
    std::unique_ptr<ReplacingFile> stateFile;
    if (!request.saveState.empty())
      stateFile = std::make_unique<ReplacingFile>(request.saveState);
    LoudnessMeasurement loudness(channels, static_cast<unsigned long>(format.samplerate));
    ProgressBar progress(format.frames, format.samplerate, request.progress);

    // A minimum of 1 frame allows a short last block: 1000 frames in blocks of 512 leave 488.
    instance.Activate(format.samplerate, 1, request.blockSize);
    const BlockTotals totals = RenderBlocks(
        instance, {channels, static_cast<double>(format.samplerate), request.blockSize, r.float32},
        input, output, loudness, progress);
    instance.Deactivate();
    instance.ServiceMainThread();

    // The state is taken after the render and written to its temporary before either commit, so a
    // failure while saving leaves both targets as they were.
    if (stateFile)
      SavedState(instance).WriteTo(*stateFile);

    // The audio goes into place first; if this commit throws, the state file is not committed
    // either.
    output.Commit();
    if (stateFile)
      stateFile->Commit();

    r.frames = totals.frames;
    r.inputPeakDbfs = totals.inputPeak.Dbfs();
    r.outputPeakDbfs = totals.outputPeak.Dbfs();
    r.outputTruePeakDbtp = loudness.TruePeakDbtp();
    r.loudnessLufs = loudness.IntegratedLufs();
    // Duration comes from the frames actually rendered, not from the header's count: 96000 frames
    // at 48000 Hz give 2.0 s.
    r.durationSeconds = static_cast<double>(totals.frames) / format.samplerate;
    r.wallSeconds = totals.wallSeconds;
    r.nonFiniteSamples = totals.nonFiniteSamples;
    report = std::move(r);
  } // the instance is destroyed before the module unloads
  return *report;
}

} // namespace kest_host
