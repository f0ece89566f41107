#include "support/clap_test_host.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace kest::test {

TestHost::TestHost() : mainThread(std::this_thread::get_id()) {
  std::memset(&mHost, 0, sizeof mHost);
  mHost.clap_version = CLAP_VERSION_INIT;
  mHost.host_data = this;
  mHost.name = "Kest test host";
  mHost.vendor = "Quillfen";
  mHost.url = "";
  mHost.version = "1.0";
  mHost.get_extension = GetExtension;
  mHost.request_restart = [](const clap_host*) {};
  mHost.request_process = [](const clap_host*) {};
  mHost.request_callback = [](const clap_host* h) { ++Self(h)->requestCallbacks; };

  mLog.log = [](const clap_host* h, clap_log_severity severity, const char* msg) {
    Self(h)->logs.emplace_back(msg ? msg : "");
    Self(h)->logSeverities.push_back(severity);
  };
  mThreadCheck.is_main_thread = [](const clap_host* h) {
    return std::this_thread::get_id() == Self(h)->mainThread;
  };
  mThreadCheck.is_audio_thread = [](const clap_host* h) {
    return std::this_thread::get_id() != Self(h)->mainThread;
  };
  mParams.rescan = [](const clap_host* h, clap_param_rescan_flags flags) {
    ++Self(h)->rescans;
    Self(h)->lastRescanFlags = flags;
  };
  mParams.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
  mParams.request_flush = [](const clap_host* h) { ++Self(h)->flushRequests; };
  mParamsPartial = mParams;
  mParamsPartial.request_flush = nullptr;
  mTail.changed = [](const clap_host*) {};
  mTailPartial.changed = nullptr;
  mLatency.changed = [](const clap_host*) {};
  mGui.resize_hints_changed = [](const clap_host*) {};
  mGui.request_resize = [](const clap_host* h, uint32_t w, uint32_t hh) {
    ++Self(h)->resizeRequests;
    Self(h)->lastResizeWidth = w;
    Self(h)->lastResizeHeight = hh;
    return true;
  };
  mGui.request_show = [](const clap_host*) { return true; };
  mGui.request_hide = [](const clap_host*) { return true; };
  mGui.closed = [](const clap_host*, bool) {};
  mGuiPartial = mGui;
  mGuiPartial.request_resize = nullptr;
  mTrackInfo.get = [](const clap_host* h, clap_track_info* info) {
    std::memset(info, 0, sizeof *info);
    info->flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL;
    std::strcpy(info->name, "Track");
    info->audio_channel_count = static_cast<int32_t>(Self(h)->trackChannels);
    info->audio_port_type = Self(h)->trackChannels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
  };
  mTrackInfoPartial.get = nullptr;
}

TestHost* TestHost::Self(const clap_host* host) { return static_cast<TestHost*>(host->host_data); }

const void* TestHost::GetExtension(const clap_host* host, const char* id) {
  TestHost* self = Self(host);
  if (!std::strcmp(id, CLAP_EXT_LOG) && self->offerLog)
    return &self->mLog;
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK) && self->offerThreadCheck)
    return &self->mThreadCheck;
  if (!std::strcmp(id, CLAP_EXT_PARAMS) && self->offerParams)
    return self->partialParams ? &self->mParamsPartial : &self->mParams;
  if (!std::strcmp(id, CLAP_EXT_TAIL) && self->offerTail)
    return self->partialTail ? &self->mTailPartial : &self->mTail;
  if (!std::strcmp(id, CLAP_EXT_LATENCY) && self->offerLatency)
    return &self->mLatency;
  if (!std::strcmp(id, CLAP_EXT_GUI) && self->offerGui)
    return self->partialGui ? &self->mGuiPartial : &self->mGui;
  if (!std::strcmp(id, CLAP_EXT_TRACK_INFO) && self->offerTrackInfo)
    return self->partialTrackInfo ? &self->mTrackInfoPartial : &self->mTrackInfo;
  return nullptr;
}

InputEvents::InputEvents() {
  mList.ctx = this;
  mList.size = [](const clap_input_events* list) {
    return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->mStorage.size());
  };
  mList.get = [](const clap_input_events* list, uint32_t index) -> const clap_event_header* {
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    if (index >= self->mStorage.size())
      return nullptr;
    return reinterpret_cast<const clap_event_header*>(self->mStorage[index].data());
  };
}

void InputEvents::Add(const clap_event_header* header) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(header);
  mStorage.emplace_back(bytes, bytes + header->size);
}

void InputEvents::AddParamValue(clap_id id, double value, uint32_t time) {
  clap_event_param_value event;
  std::memset(&event, 0, sizeof event);
  event.header.size = sizeof event;
  event.header.time = time;
  event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.param_id = id;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  Add(&event.header);
}

OutputEvents::OutputEvents() {
  mList.ctx = this;
  mList.try_push = [](const clap_output_events* list, const clap_event_header* header) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    Event event{header->type, CLAP_INVALID_ID, 0.0};
    if (header->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* e = reinterpret_cast<const clap_event_param_value*>(header);
      event.paramId = e->param_id;
      event.value = e->value;
    } else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
               header->type == CLAP_EVENT_PARAM_GESTURE_END) {
      event.paramId = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
    }
    self->events.push_back(event);
    return true;
  };
}

PluginModule::PluginModule(const std::string& path) {
#ifdef _WIN32
  std::wstring wide(path.begin(), path.end());
  HMODULE module = LoadLibraryW(wide.c_str());
  mHandle = module;
  if (!module) {
    mError = "LoadLibrary failed for " + path;
    return;
  }
#else
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* error = dlerror();
    mError = error ? error : "dlopen failed";
    return;
  }
#endif
  auto* entry = static_cast<const clap_plugin_entry*>(Symbol("clap_entry"));
  if (!entry) {
    mError = "no clap_entry in " + path;
    return;
  }
  if (!entry->init(path.c_str())) {
    mError = "clap_entry.init failed";
    return;
  }
  mEntry = entry;
}

PluginModule::~PluginModule() {
  if (mEntry)
    mEntry->deinit();
#ifdef _WIN32
  if (mHandle)
    FreeLibrary(static_cast<HMODULE>(mHandle));
#else
  if (mHandle)
    dlclose(mHandle);
#endif
}

void* PluginModule::Symbol(const char* name) const {
  if (!mHandle)
    return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
#else
  return dlsym(mHandle, name);
#endif
}

const clap_plugin_factory* PluginModule::Factory() const {
  if (!mEntry)
    return nullptr;
  return static_cast<const clap_plugin_factory*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin* PluginModule::Create(const TestHost& host) const {
  const clap_plugin_factory* factory = Factory();
  if (!factory)
    return nullptr;
  const clap_plugin* plugin = factory->create_plugin(factory, host.Host(), "org.Quillfen.Kest");
  if (!plugin)
    return nullptr;
  if (!plugin->init(plugin)) {
    plugin->destroy(plugin);
    return nullptr;
  }
  return plugin;
}

std::string ExecutableDir() {
#ifdef _WIN32
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path(buffer, n);
  const size_t slash = path.find_last_of("\\/");
#else
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t slash = path.find_last_of('/');
#endif
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string KestModulePath() { return ExecutableDir() + "Kest.clap"; }

} // namespace kest::test
