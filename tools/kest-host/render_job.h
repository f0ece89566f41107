#pragma once

// One file through the plug-in, from module load to the output in place: the
// whole of kest-host render, also used by kest-host demo.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

#include "output_format.h"
#include "parameter_settings.h"

namespace kest_host {

struct RenderRequest {
  std::string modulePath;
  std::string input, output;
  std::vector<std::string> settings; // NAME=VALUE
  std::string loadState, saveState;  // empty: none
  uint32_t blockSize = 512;
  bool float32 = false;
  bool progress = true;
  // With a target, render searches the In Gain (and the Ceiling) that meet it.
  std::optional<double> targetLufs, maxTruePeakDbtp;
};

struct RenderReport {
  std::string pluginName, pluginVersion;
  std::string input, output;
  SF_INFO format{};          // IN's
  OutputFormat outputFormat; // OUT's
  std::vector<ParameterSetting> settings;
  uint32_t blockSize = 0;
  bool float32 = false;
  int64_t frames = 0;
  double inputPeakDbfs = 0.0, outputPeakDbfs = 0.0;
  double outputTruePeakDbtp = 0.0;
  double loudnessLufs = 0.0;
  double durationSeconds = 0.0, wallSeconds = 0.0;
  uint64_t nonFiniteSamples = 0;
};

// Throws UsageError (OUT is IN, bad --set) or RuntimeFailure.
RenderReport RunRender(const RenderRequest& request);

// Throws UsageError when OUT or the state file would overwrite an audio file.
void CheckRenderFiles(const RenderRequest& request);
// Throws RuntimeFailure unless the file is mono or stereo.
void CheckRenderChannels(const std::string& path, const SF_INFO& format);
// The same for a file played through the editor; returns its channels.
uint32_t CheckPlayedChannels(const std::string& path, const SF_INFO& format);

class PluginInstance;

// [main thread, inactive] Makes the plug-in's main ports channels wide, or
// throws RuntimeFailure.
void MatchChannels(PluginInstance& instance, uint32_t channels);

// [main thread, inactive] Brings a fresh instance to where a command starts:
// the settings resolved before anything changes (so a typo costs nothing),
// the state file loaded and the settings applied over it, the ports made
// channels wide. Returns the settings as applied.
std::vector<ParameterSetting> PrepareInstance(PluginInstance& instance,
                                              const std::vector<std::string>& settings,
                                              const std::string& loadState, uint32_t channels);

// Whether both main ports take 64-bit samples (else kest-host sends 32-bit).
bool Supports64Bit(const PluginInstance& instance);

} // namespace kest_host
