// The module's exported records: clap_entry and clap_factory.

#include <cstring>
#include <mutex>

#include <clap/clap.h>

#include "plugin/descriptor.h"
#include "plugin/kest.h"

#ifdef _WIN32
#include <windows.h>

#include "framework/platform/module_handle.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  // The editor needs the module's handle for its window class and resources.
  iplug::platform::SetModuleHandle(instance);
  return TRUE;
}
#endif

namespace {

// Built by the first init, released by the last deinit: a host may init the
// module more than once (each init matched by a deinit), and instances keep
// the pointer for their whole life.
std::mutex g_entryLock;
int g_initCount = 0;
const clap_plugin_descriptor* g_descriptor = nullptr;

const clap_plugin_descriptor* Descriptor() {
  std::lock_guard<std::mutex> guard(g_entryLock);
  return g_descriptor;
}

// Instances created from different host threads are built one at a time.
std::mutex& ConstructionLock() {
  static std::mutex lock;
  return lock;
}

uint32_t GetPluginCount(const clap_plugin_factory*) noexcept {
  return 1;
}

const clap_plugin_descriptor* GetPluginDescriptor(const clap_plugin_factory*,
                                                  uint32_t index) noexcept {
  return index == 0 ? Descriptor() : nullptr;
}

const clap_plugin* CreatePlugin(const clap_plugin_factory*, const clap_host* host,
                                const char* pluginId) noexcept {
  const clap_plugin_descriptor* descriptor = Descriptor();
  if (!descriptor || !pluginId || std::strcmp(pluginId, descriptor->id) != 0)
    return nullptr;
  std::lock_guard<std::mutex> guard(ConstructionLock());
  try {
    auto* instance = new kest::Kest(descriptor, host);
    return instance->GetClapPlugin();
  } catch (...) {
    return nullptr; // out of memory: no exception crosses into the host
  }
}

bool EntryInit(const char*) noexcept {
  std::lock_guard<std::mutex> guard(g_entryLock);
  if (g_initCount == 0) {
    try {
      g_descriptor = kest::CreateDescriptor();
    } catch (...) {
      return false;
    }
  }
  ++g_initCount;
  return true;
}

void EntryDeinit() noexcept {
  std::lock_guard<std::mutex> guard(g_entryLock);
  if (g_initCount == 0)
    return; // a deinit without its init: nothing to release
  if (--g_initCount == 0) {
    kest::ReleaseDescriptor(g_descriptor);
    g_descriptor = nullptr;
  }
}

const void* EntryGetFactory(const char* factoryId) noexcept;

} // namespace

extern "C" {

CLAP_EXPORT extern const clap_plugin_factory clap_factory;
const clap_plugin_factory clap_factory = {GetPluginCount, GetPluginDescriptor, CreatePlugin};

// Declared, and exported, by clap/entry.h.
const clap_plugin_entry clap_entry = {CLAP_VERSION_INIT, EntryInit, EntryDeinit, EntryGetFactory};
}

namespace {
const void* EntryGetFactory(const char* factoryId) noexcept {
  if (factoryId && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
    return &clap_factory;
  return nullptr;
}
} // namespace
