#pragma once

// A .clap module opened with dlopen: its entry initialised for as long as the
// object lives, deinitialised and unloaded after every instance is gone.

#include <string>

#include <clap/clap.h>

namespace kest_host {

class ClapModule {
public:
  // Throws RuntimeFailure when the file does not load or is not a CLAP module.
  explicit ClapModule(const std::string& path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  const std::string& Path() const { return mPath; }
  const clap_plugin_entry* Entry() const { return mEntry; }
  const clap_plugin_factory* Factory() const { return mFactory; }
  // The module's first plug-in: kest-host hosts that one.
  const clap_plugin_descriptor* Descriptor() const { return mDescriptor; }

private:
  std::string mPath;
  void* mHandle = nullptr;
  const clap_plugin_entry* mEntry = nullptr;
  const clap_plugin_factory* mFactory = nullptr;
  const clap_plugin_descriptor* mDescriptor = nullptr;
};

// Kest.clap in the folder of the running kest-host.
std::string DefaultModulePath();

} // namespace kest_host
