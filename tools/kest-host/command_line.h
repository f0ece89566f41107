#pragma once

// kest-host's arguments: a command, its options and operands. Options take
// their value as the next argument or after "=" (--block=256); "--" ends the
// options.

#include <string>
#include <vector>

#include "render_job.h"
#include "snapshot_request.h"
#include "view_request.h"

namespace kest_host {

enum class Command { Demo, Info, Render, Snapshot, View, Analyse, Help, Version };

struct CommandLine {
  Command command = Command::Demo; // what kest-host does without a command
  bool commandGiven = false;
  Command helpFor = Command::Help; // with Command::Help: whose help
  std::string modulePath;          // empty: the default
  bool json = false;
  std::vector<std::string> files; // analyse
  RenderRequest render;
  SnapshotRequest snapshot;
  ViewRequest view;
};

// Fills line as far as the arguments go, so that after a UsageError
// line.command still tells whose help to point at.
void ParseCommandLine(int argc, const char* const* argv, CommandLine& line);

} // namespace kest_host
