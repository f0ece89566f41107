#pragma once

// The plug-in's state (clap.state) in a file, as the plug-in writes it.

#include <string>

namespace kest_host {

class PluginInstance;
class ReplacingFile;

// [main thread] Streams the file into the plug-in's load. Throws
// RuntimeFailure when the file cannot be read or the plug-in refuses it.
void LoadStateFile(PluginInstance& instance, const std::string& path);

// [main thread] The plug-in's save, kept in memory and written to a file.
class SavedState {
public:
  // Throws RuntimeFailure when the plug-in has no state or its save fails.
  explicit SavedState(PluginInstance& instance);
  // Writes the bytes into a replacing file, which the caller commits.
  void WriteTo(ReplacingFile& file) const;
  const std::string& Bytes() const { return mBytes; }

private:
  std::string mBytes;
};

} // namespace kest_host
