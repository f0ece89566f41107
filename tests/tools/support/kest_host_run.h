#pragma once

// The built kest-host run as a program, the way a user's shell runs it.

#include <string>
#include <vector>

namespace kest::test {

// kest-host beside the test program.
std::string KestHostPath();

// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// text in single quotes for the shell, whatever it holds.
std::string Quote(const std::string& text);

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs kest-host with args in folder cwd; its output passes through two
// files in dir, which are removed again.
RunResult RunKestHost(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& cwd);

} // namespace kest::test
