#pragma once

// What kest-host view prints when the window closes or the file ends.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "output_format.h"
#include "parameter_settings.h"

namespace kest_host {

struct ViewReport {
  std::string pluginName, pluginVersion;
  std::string input, output; // output empty: not kept
  SF_INFO format{};          // IN's
  OutputFormat outputFormat; // OUT's
  std::vector<ParameterSetting> settings;
  std::vector<std::string> edits; // "Out Gain = -6.0 dB": the editor's last values
  uint32_t blockSize = 0;
  bool float32 = false;
  bool loop = false;
  // How playing ended: at the end of IN, or earlier (with --loop, the only
  // way) because the window was closed, the connection to the X server was
  // lost, or a signal asked kest-host to stop.
  enum class Stop { EndOfInput, WindowClosed, ConnectionLost, Interrupted };
  Stop stop = Stop::EndOfInput;
  int64_t frames = 0; // played
  double outputPeakDbfs = 0.0, outputTruePeakDbtp = 0.0, loudnessLufs = 0.0;
  uint64_t nonFiniteSamples = 0;
};

void PrintViewSummary(std::ostream& out, const ViewReport& report);

} // namespace kest_host
