/*
 * Stands in for a CLAP host so that tests can drive a plug-in and inspect the traffic both ways.
 * The host's callbacks are plain function pointers, so each finds its object through the pointer
 * stored in the record: host_data for TestHost, ctx for the event lists. A test sets the switches,
 * hands Host() to the plug-in, runs it with AudioBuffers and event lists, then reads the
 * recordings. PluginModule does the same for a module loaded from disk, and its instances must be
 * destroyed before it is.
 */
#include "support/clap_test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kest::test {

// The constructing thread becomes the main thread for the thread check, so build the host on the
// thread that will act as such.
TestHost::TestHost() : mMainThread(std::this_thread::get_id()) {
  std::memset(&mHost, 0, sizeof mHost);
  mHost.clap_version = CLAP_VERSION_INIT;
  // Self() reads this back in every callback that records something, so the host must stay alive
  // as long as the plug-in may call it.
  mHost.host_data = this;
  mHost.name = "Kest test host";
  mHost.vendor = "Quillfen";
  mHost.url = "";
  mHost.version = "1.0";
  mHost.get_extension = GetExtension;
  mHost.request_restart = [](const clap_host*) {};
  mHost.request_process = [](const clap_host*) {};
  mHost.request_callback = [](const clap_host* h) { ++Self(h)->mRequestCallbacks; };

  mLog.log = [](const clap_host* h, clap_log_severity severity, const char* msg) {
    Self(h)->mLogs.emplace_back(msg ? msg : "");
    Self(h)->mLogSeverities.push_back(severity);
  };
  mThreadCheck.is_main_thread = [](const clap_host* h) {
    return std::this_thread::get_id() == Self(h)->mMainThread;
  };
  mThreadCheck.is_audio_thread = [](const clap_host* h) {
    // Any thread but the main one counts as the audio thread, so process called from the
    // constructing thread is not seen as audio.
    return std::this_thread::get_id() != Self(h)->mMainThread;
  };
  mParams.rescan = [](const clap_host* h, clap_param_rescan_flags flags) {
    ++Self(h)->mRescans;
    Self(h)->mLastRescanFlags = flags;
  };
  mParams.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
  mParams.request_flush = [](const clap_host* h) { ++Self(h)->mFlushRequests; };
  // Copied once the full record is filled, so the partial one lacks request_flush alone.
  mParamsPartial = mParams;
  mParamsPartial.request_flush = nullptr;
  mTail.changed = [](const clap_host*) {};
  // The partial records model a host that returns an extension with a function pointer left null.
  mTailPartial.changed = nullptr;
  mLatency.changed = [](const clap_host*) {};
  mLatencyPartial.changed = nullptr;
  mGui.resize_hints_changed = [](const clap_host*) {};
  mGui.request_resize = [](const clap_host* h, uint32_t w, uint32_t hh) {
    ++Self(h)->mResizeRequests;
    Self(h)->mLastResizeWidth = w;
    Self(h)->mLastResizeHeight = hh;
    // Runs after the request is recorded, so the callback already sees the new count and size. The
    // request is accepted either way.
    if (Self(h)->mOnResizeRequest)
      Self(h)->mOnResizeRequest(w, hh);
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
    info->audio_channel_count = static_cast<int32_t>(Self(h)->mTrackChannels);
    // One channel is reported as mono; every other count as stereo, whatever audio_channel_count
    // says.
    info->audio_port_type = Self(h)->mTrackChannels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
  };
  mTrackInfoPartial.get = nullptr;
  mTimerSupport.register_timer = [](const clap_host* h, uint32_t period, clap_id* id) {
    TestHost* self = Self(h);
    // A refusal is counted and leaves *id unwritten and the timer list unchanged.
    if (self->mRefuseRegistration) {
      ++self->mRefusedRegistrations;
      return false;
    }
    *id = self->mNextTimerId++;
    // Ids run upwards from 7 and are not reused: a second timer gets 8 even if the first is
    // already gone.
    self->mTimers.emplace_back(*id, period);
    return true;
  };
  mTimerSupport.unregister_timer = [](const clap_host* h, clap_id id) {
    TestHost* self = Self(h);
    for (auto it = self->mTimers.begin(); it != self->mTimers.end(); ++it) {
      if (it->first == id) {
        // Erasing invalidates the iterator, so the lambda returns straight away. An unknown id
        // falls through to false and is not counted.
        self->mTimers.erase(it);
        ++self->mTimersUnregistered;
        return true;
      }
    }
    return false;
  };
  mPosixFdSupport.register_fd = [](const clap_host* h, int fd, clap_posix_fd_flags_t flags) {
    if (Self(h)->mRefuseRegistration) {
      ++Self(h)->mRefusedRegistrations;
      return false;
    }
    Self(h)->mFds.emplace_back(fd, flags);
    return true;
  };
  mPosixFdSupport.modify_fd = [](const clap_host* h, int fd, clap_posix_fd_flags_t flags) {
    for (auto& entry : Self(h)->mFds)
      if (entry.first == fd) {
        // Only the flags change; the entry keeps its place. An unregistered descriptor yields
        // false.
        entry.second = flags;
        return true;
      }
    return false;
  };
  mPosixFdSupport.unregister_fd = [](const clap_host* h, int fd) {
    TestHost* self = Self(h);
    for (auto it = self->mFds.begin(); it != self->mFds.end(); ++it) {
      if (it->first == fd) {
        self->mFds.erase(it);
        ++self->mFdsUnregistered;
        return true;
      }
    }
    return false;
  };
}

void TestHost::FireTimers(const clap_plugin* plugin) const {
  const auto* ext = static_cast<const clap_plugin_timer_support*>(
      plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
  if (!ext)
    return;
  // The copy also fixes the round: a timer registered by a callback first fires on the next call.
  // Periods are ignored.
  const auto ids = mTimers; // a callback may register or unregister
  for (const auto& [id, period] : ids)
    ext->on_timer(plugin, id);
}

void TestHost::FireReadableFds(const clap_plugin* plugin) const {
#ifndef _WIN32
  const auto* ext = static_cast<const clap_plugin_posix_fd_support*>(
      plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
  if (!ext)
    return;
  // Copied for the same reason as the timers: on_fd may change the list while it is walked.
  const auto entries = mFds;
  for (const auto& [fd, flags] : entries) {
    pollfd p = {fd, POLLIN, 0};
    // A zero timeout makes poll return at once. The POLLIN test is needed because poll also counts
    // descriptors that only report an error or hang-up. The registered flags are not consulted.
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
      ext->on_fd(plugin, fd, CLAP_POSIX_FD_READ);
  }
#else
  (void)plugin;
#endif
}

TestHost* TestHost::Self(const clap_host* host) {
  return static_cast<TestHost*>(host->host_data);
}

const void* TestHost::GetExtension(const clap_host* host, const char* id) {
  TestHost* self = Self(host);
  // Logged before the switches are looked at, so a lookup that gets null is recorded too.
  self->mExtensionQueries.emplace_back(id ? id : "");
  if (!std::strcmp(id, CLAP_EXT_LOG) && self->mOfferLog)
    return &self->mLog;
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK) && self->mOfferThreadCheck)
    return &self->mThreadCheck;
  // The offer switch decides first: a partial switch has no effect while its extension is not
  // offered.
  if (!std::strcmp(id, CLAP_EXT_PARAMS) && self->mOfferParams)
    return self->mPartialParams ? &self->mParamsPartial : &self->mParams;
  if (!std::strcmp(id, CLAP_EXT_TAIL) && self->mOfferTail)
    return self->mPartialTail ? &self->mTailPartial : &self->mTail;
  if (!std::strcmp(id, CLAP_EXT_LATENCY) && self->mOfferLatency)
    return self->mPartialLatency ? &self->mLatencyPartial : &self->mLatency;
  if (!std::strcmp(id, CLAP_EXT_GUI) && self->mOfferGui)
    return self->mPartialGui ? &self->mGuiPartial : &self->mGui;
  if (!std::strcmp(id, CLAP_EXT_TRACK_INFO) && self->mOfferTrackInfo)
    return self->mPartialTrackInfo ? &self->mTrackInfoPartial : &self->mTrackInfo;
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) && self->mOfferTimerSupport)
    return &self->mTimerSupport;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) && self->mOfferPosixFdSupport)
    return &self->mPosixFdSupport;
  return nullptr;
}

InputEvents::InputEvents() {
  // The list refers back to this object, which must therefore outlive any use of List().
  mList.ctx = this;
  mList.size = [](const clap_input_events* list) {
    return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->mStorage.size());
  };
  mList.get = [](const clap_input_events* list, uint32_t index) -> const clap_event_header* {
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    // An index past the end gives null instead of reading outside the storage.
    if (index >= self->mStorage.size())
      return nullptr;
    return reinterpret_cast<const clap_event_header*>(self->mStorage[index].data());
  };
}

void InputEvents::Add(const clap_event_header* header) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(header);
  // The whole event is copied, so the caller's may be a local, but header->size must be set
  // beforehand. Events are handed out in the order added, not sorted by time.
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
  // In CLAP, -1 is the wildcard for note, port, channel and key, so the value addresses the
  // parameter as a whole. The cookie stays null from the memset.
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  Add(&event.header);
}

OutputEvents::OutputEvents() {
  // Clearing mEvents keeps this capacity. Past 4096 events in one list, a push would allocate
  // inside process.
  mEvents.reserve(4096);
  mList.ctx = this;
  mList.try_push = [](const clap_output_events* list, const clap_event_header* header) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    // Event types without a parameter keep the invalid id, so they still show up in the recording.
    Event event{header->type, CLAP_INVALID_ID, 0.0};
    event.header = *header;
    if (header->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* e = reinterpret_cast<const clap_event_param_value*>(header);
      // The value fields may be read only after the type check, since the header alone does not
      // show that a larger event follows it.
      event.paramId = e->param_id;
      event.value = e->value;
      event.noteId = e->note_id;
      event.port = e->port_index;
      event.channel = e->channel;
      event.key = e->key;
      event.cookie = e->cookie;
    } else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
               header->type == CLAP_EVENT_PARAM_GESTURE_END) {
      event.paramId = reinterpret_cast<const clap_event_param_gesture*>(header)->param_id;
    }
    self->mEvents.push_back(event);
    return true;
  };
}

AudioBuffers::AudioBuffers(uint32_t inChannels, uint32_t outChannels, uint32_t maxFrames,
                           bool use64)
    : mUse64(use64), mMaxFrames(maxFrames) {
  if (use64) {
    mIn64.assign(inChannels, std::vector<double>(maxFrames, 0.0));
    mOut64.assign(outChannels, std::vector<double>(maxFrames, 0.0));
    // The pointers are taken once the sample vectors have their final size. Those vectors are
    // never resized later, which keeps the pointers good.
    for (auto& c : mIn64)
      mIn64Ptr.push_back(c.data());
    for (auto& c : mOut64)
      mOut64Ptr.push_back(c.data());
  } else {
    mIn32.assign(inChannels, std::vector<float>(maxFrames, 0.0f));
    mOut32.assign(outChannels, std::vector<float>(maxFrames, 0.0f));
    for (auto& c : mIn32)
      mIn32Ptr.push_back(c.data());
    for (auto& c : mOut32)
      mOut32Ptr.push_back(c.data());
  }
  // Zeroing leaves the pointer of the unused sample format null, so the plug-in can tell which
  // width it was given.
  std::memset(&mInput, 0, sizeof mInput);
  std::memset(&mOutput, 0, sizeof mOutput);
  mInput.channel_count = inChannels;
  mOutput.channel_count = outChannels;
  if (use64) {
    mInput.data64 = mIn64Ptr.data();
    mOutput.data64 = mOut64Ptr.data();
  } else {
    mInput.data32 = mIn32Ptr.data();
    mOutput.data32 = mOut32Ptr.data();
  }
  std::memset(&mTransport, 0, sizeof mTransport);
}

void AudioBuffers::SetInput(uint32_t channel, uint32_t frame, double value) {
  if (mUse64)
    mIn64[channel][frame] = value;
  else
    mIn32[channel][frame] = static_cast<float>(value);
}

double AudioBuffers::Output(uint32_t channel, uint32_t frame) const {
  if (mUse64) {
    // Read through the port record, not mOut64, so that after ShareInputAndOutput this returns
    // what was written in place.
    const double* data = mOutput.data64[channel];
    return data[frame];
  }
  const float* data = mOutput.data32[channel];
  return static_cast<double>(data[frame]);
}

void AudioBuffers::FillOutputs(double value) {
  // The vectors of the unused format are empty, so one of the two loops does nothing. Shared input
  // buffers are not filled.
  for (auto& c : mOut64)
    std::fill(c.begin(), c.end(), value);
  for (auto& c : mOut32)
    std::fill(c.begin(), c.end(), static_cast<float>(value));
}

void AudioBuffers::ShareInputAndOutput() {
  // Only the pointer moves; the output channel count stays. There must be at least as many input
  // channels as output channels, or the plug-in would read past the pointer array.
  if (mUse64)
    mOutput.data64 = mIn64Ptr.data();
  else
    mOutput.data32 = mIn32Ptr.data();
}

void AudioBuffers::SetTransport(bool playing) {
  std::memset(&mTransport, 0, sizeof mTransport);
  mTransport.header.size = sizeof mTransport;
  mTransport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  mTransport.header.type = CLAP_EVENT_TRANSPORT;
  // Tempo is announced even when stopped; only the playing flag depends on the argument.
  mTransport.flags = CLAP_TRANSPORT_HAS_TEMPO;
  if (playing)
    mTransport.flags |= CLAP_TRANSPORT_IS_PLAYING;
  mTransport.tempo = 120.0;
  mTransport.tsig_num = 4;
  mTransport.tsig_denom = 4;
  mHasTransport = true;
}

clap_process_status AudioBuffers::Process(const clap_plugin* plugin, uint32_t frames,
                                          const clap_input_events* in,
                                          const clap_output_events* out) {
  // Reports each event as accepted and drops it, so a call without an output list still gives the
  // plug-in somewhere to push.
  static const clap_output_events kDiscard = {
      nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};
  clap_process process;
  std::memset(&process, 0, sizeof process);
  process.steady_time = mSteadyTime;
  process.frames_count = frames;
  process.transport = mHasTransport ? &mTransport : nullptr;
  process.audio_inputs = &mInput;
  process.audio_outputs = &mOutput;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = in ? in : NoInputEvents();
  process.out_events = out ? out : &kDiscard;
  // Advances by the frames of each call: after calls of 512 and 100 frames, the third starts at
  // 612. A call with 0 frames leaves the time as it was.
  mSteadyTime += frames;
  return plugin->process(plugin, &process);
}

// Begin, 0.2, 0.3, end, begin, end gives {{0.2, 0.3}, {}}: a gesture without values still counts.
// No events at all give an empty list, not nullopt, while a value before the first begin gives
// nullopt.
std::optional<std::vector<std::vector<double>>>
GestureValues(const std::vector<OutputEvents::Event>& events, clap_id id) {
  std::vector<std::vector<double>> gestures;
  bool open = false;
  for (const OutputEvents::Event& e : events) {
    if (e.paramId != id)
      return std::nullopt;
    if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
      if (open)
        return std::nullopt;
      open = true;
      gestures.emplace_back();
    } else if (e.type == CLAP_EVENT_PARAM_GESTURE_END) {
      if (!open)
        return std::nullopt;
      open = false;
    } else if (e.type == CLAP_EVENT_PARAM_VALUE && open) {
      gestures.back().push_back(e.value);
    } else {
      return std::nullopt;
    }
  }
  if (open)
    return std::nullopt;
  return gestures;
}

const clap_input_events* NoInputEvents() {
  // Static, so the returned pointer stays valid for the rest of the program and can be shared by
  // all callers.
  static const clap_input_events kEmpty = {
      nullptr, [](const clap_input_events*) { return 0u; },
      [](const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; }};
  return &kEmpty;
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
  // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
  // module's symbols out of later lookups by other libraries.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* error = dlerror();
    mError = error ? error : "dlopen failed";
    return;
  }
#endif
  // clap_entry is an exported record, not a function, so the symbol's address is the entry itself.
  auto* entry = static_cast<const clap_plugin_entry*>(Symbol("clap_entry"));
  if (!entry) {
    mError = "no clap_entry in " + path;
    return;
  }
  if (!entry->init(path.c_str())) {
    mError = "clap_entry.init failed";
    return;
  }
  // Set only after init succeeded, so Loaded() is true and the destructor calls deinit for a
  // working entry alone. On earlier failures mError tells why.
  mEntry = entry;
}

PluginModule::~PluginModule() {
  // deinit is code inside the module, so it must run before the module is unloaded.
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
    // An instance whose init failed still has to be destroyed. On success the caller owns the
    // plug-in and calls destroy, with the host still alive.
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
  // readlink does not terminate the text, so its length is used; a failure (-1) gives an empty
  // path.
  std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t slash = path.find_last_of('/');
#endif
  // The slash is kept: "/a/b/tests" becomes "/a/b/", so a file name can be appended directly.
  // Without a slash the result is empty.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string KestModulePath() {
  // A variable that is set but empty counts as unset.
  if (const char* path = std::getenv("KEST_TEST_MODULE"); path && *path)
    return path;
  return ExecutableDir() + "Kest.clap";
}

} // namespace kest::test
