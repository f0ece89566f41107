#pragma once

// The commands. Each returns the exit code of a success (0) and throws
// UsageError or RuntimeFailure otherwise.

#include "command_line.h"

namespace kest_host {

int RunInfo(const CommandLine& line);
int RunRender(const CommandLine& line);
int RunDemo(const CommandLine& line);
int RunSnapshot(const CommandLine& line);
int RunView(const CommandLine& line);
int RunAnalyse(const CommandLine& line);

} // namespace kest_host
