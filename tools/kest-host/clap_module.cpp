/*
 * Loads a CLAP module and takes it step by step to a usable first descriptor: open the library,
 * find the entry, check its version, initialise it, then ask for the factory. A second function
 * works out where the module is expected, starting from the location of the running executable.
 */
#include "clap_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "failure.h"

namespace kest_host {

ClapModule::ClapModule(const std::string& path) : mPath(path) {
  // dlopen searches the library path for a bare name; a file name is meant here.
  std::string openPath = path;
  if (openPath.find('/') == std::string::npos)
    openPath = "./" + openPath;
  std::error_code error;
  if (!std::filesystem::exists(openPath, error))
    throw RuntimeFailure("no plug-in module at " + path);

  // RTLD_NOW resolves every symbol here, so a missing one fails the load and not a later call.
  mHandle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* reason = dlerror();
    throw RuntimeFailure("cannot load " + path + ": " + (reason ? reason : "dlopen failed"));
  }
  const auto* entry = static_cast<const clap_plugin_entry*>(dlsym(mHandle, "clap_entry"));
  // A throwing constructor gets no destructor call, so each failure from here on has to release
  // what it holds. Before init succeeds that is the library alone; afterwards deinit must come
  // first, while the module's code is still mapped.
  if (!entry || !entry->init || !entry->deinit || !entry->get_factory) {
    dlclose(mHandle);
    throw RuntimeFailure(path + " is not a CLAP module: it exports no clap_entry");
  }
  if (!clap_version_is_compatible(entry->clap_version)) {
    dlclose(mHandle);
    throw RuntimeFailure(path + " was built for an incompatible CLAP version");
  }
  if (!entry->init(path.c_str())) {
    dlclose(mHandle);
    throw RuntimeFailure(path + ": clap_entry.init failed");
  }
  mEntry = entry;

  mFactory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!mFactory || !mFactory->get_plugin_count || !mFactory->get_plugin_descriptor ||
      !mFactory->create_plugin || mFactory->get_plugin_count(mFactory) == 0) {
    mEntry->deinit();
    dlclose(mHandle);
    throw RuntimeFailure(path + " offers no plug-in");
  }
  mDescriptor = mFactory->get_plugin_descriptor(mFactory, 0);
  if (!mDescriptor || !mDescriptor->id) {
    mEntry->deinit();
    dlclose(mHandle);
    throw RuntimeFailure(path + ": the factory gives no descriptor for its first plug-in");
  }
}

ClapModule::~ClapModule() {
  if (mEntry)
    mEntry->deinit();
  if (mHandle)
    dlclose(mHandle);
}

std::string DefaultModulePath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return "Kest.clap";
  const std::filesystem::path dir =
      std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
  // In the build, Kest.clap lies beside kest-host; installed, kest-host is in
  // bin/ and Kest.clap in lib/clap/, where hosts look for it.
  const std::filesystem::path beside = dir / "Kest.clap";
  const std::filesystem::path installed = dir.parent_path() / "lib" / "clap" / "Kest.clap";
  std::error_code error;
  // For /opt/k/bin/kest-host the candidates are /opt/k/bin/Kest.clap and
  // /opt/k/lib/clap/Kest.clap. When neither exists the first is returned, and loading it then
  // reports that path.
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
    return installed.string();
  return beside.string();
}

} // namespace kest_host
