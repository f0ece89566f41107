#pragma once

// What kest-host snapshot is asked to do: the file to play, the picture to
// write, and the editor's buttons to press before playing.

#include <optional>
#include <string>
#include <vector>

namespace kest_host {

enum class AnalysisView { Levels, Reduction, Spectrum };
enum class StagePair { Clipper, Limiter };

struct SnapshotRequest {
  std::string modulePath;
  std::string input, output;
  std::vector<std::string> settings; // NAME=VALUE
  std::string loadState;             // empty: none
  std::optional<AnalysisView> view;  // none: the editor's own choice
  std::optional<StagePair> pair;
  bool atPeak = false;
  bool hold = false;
  double scale = 1.0;
  std::optional<double> atSeconds; // none: the end of IN
};

} // namespace kest_host
