/*
 * Runs kest-host through the shell: RunKestHost quotes each piece into one command line, waits for
 * it, then reads and removes the two capture files.
 */
#include "tools/support/kest_host_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/clap_test_host.h"

namespace kest::test {

std::string KestHostPath() {
  return ExecutableDir() + "kest-host";
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunKestHost(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& cwd) {
  std::string command = "cd " + Quote(cwd) + " && " + Quote(KestHostPath());
  for (const std::string& arg : args)
    command += ' ' + Quote(arg);
  // Give dir as an absolute path: the shell opens these files after the cd, but ReadBytes uses the
  // test's own folder.
  const std::string out = (std::filesystem::path(dir) / ".stdout").string();
  const std::string err = (std::filesystem::path(dir) / ".stderr").string();
  command += " >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(command.c_str());
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadBytes(out);
  result.err = ReadBytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

} // namespace kest::test
