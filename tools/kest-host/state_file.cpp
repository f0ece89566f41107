/*
 * Connects the plug-in's state extension to files and memory through CLAP's stream callbacks.
 * Loading lets the plug-in pull bytes straight from an open file, while saving collects them in a
 * string that WriteTo later hands to a ReplacingFile. Both directions service the plug-in's main
 * thread after the call and before they report failure.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <clap/clap.h>

#include "failure.h"
#include "plugin_instance.h"
#include "replacing_file.h"

namespace kest_host {

namespace {

// Lives on LoadStateFile's stack for the length of the load call. The flag carries a read error
// past the plug-in, whose own result cannot tell it from a rejected state.
struct FileReadContext {
  std::FILE* file;
  bool failed;
};

int64_t ReadFromFile(const clap_istream* stream, void* buffer, uint64_t size) noexcept {
  auto* context = static_cast<FileReadContext*>(stream->ctx);
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), context->file);
  // fread gives 0 both at the end of the file and on an error. CLAP expects 0 for the first and -1
  // for the second.
  if (got == 0 && std::ferror(context->file)) {
    context->failed = true;
    return -1;
  }
  return static_cast<int64_t>(got);
}

int64_t AppendToString(const clap_ostream* stream, const void* buffer, uint64_t size) noexcept {
  // The callback is noexcept and called by the plug-in, so a failed allocation has to become -1
  // here; an escaping exception would end the process.
  try {
    static_cast<std::string*>(stream->ctx)
        ->append(static_cast<const char*>(buffer), static_cast<size_t>(size));
  } catch (...) {
    return -1;
  }
  return static_cast<int64_t>(size);
}

} // namespace

void LoadStateFile(PluginInstance& instance, const std::string& path) {
  if (!instance.State())
    throw RuntimeFailure("--state: the plug-in has no saved state (clap.state)");
  // Passing an error_code selects the overload that does not throw filesystem_error.
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    throw RuntimeFailure("cannot read state " + path + ": no such file");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    throw RuntimeFailure("cannot read state " + path + ": " + std::strerror(errno));
  FileReadContext context{file, false};
  clap_istream stream{&context, ReadFromFile};
  const bool loaded = instance.State()->load(instance.Plugin(), &stream);
  std::fclose(file);
  instance.ServiceMainThread();
  // Checked before the plug-in's answer, since a broken read may be the very reason the load was
  // refused.
  if (context.failed)
    throw RuntimeFailure("cannot read state " + path);
  if (!loaded)
    throw RuntimeFailure("the plug-in did not accept the state in " + path);
}

SavedState::SavedState(PluginInstance& instance) {
  if (!instance.State())
    throw RuntimeFailure("--save-state: the plug-in has no saved state (clap.state)");
  clap_ostream stream{&mBytes, AppendToString};
  const bool saved = instance.State()->save(instance.Plugin(), &stream);
  instance.ServiceMainThread();
  if (!saved)
    throw RuntimeFailure("the plug-in failed to save its state");
}

void SavedState::WriteTo(ReplacingFile& file) const {
  WriteAll(file, mBytes.data(), mBytes.size());
}

} // namespace kest_host
