#pragma once

// What kest-host view is asked to do: the file to play with the editor open,
// the settings to start from, and where to keep what was played.

#include <string>
#include <vector>

namespace kest_host {

struct ViewRequest {
  std::string modulePath;
  std::string input;
  std::string output;                // empty: the output is not kept
  std::vector<std::string> settings; // NAME=VALUE
  std::string loadState;             // empty: none
  double scale = 1.0;
  bool loop = false;
};

} // namespace kest_host
