#pragma once

// A host for tests: a clap_host record with the host extensions the plug-in
// looks up, each switchable, and recordings of what the plug-in asked of it;
// event lists for process and flush; and a loader for a .clap module.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <clap/clap.h>

namespace kest::test {

class TestHost {
public:
  TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap_host* Host() const { return &mHost; }

  // Which host extensions exist, and how complete they are.
  bool mOfferLog = true;
  bool mOfferThreadCheck = true;
  bool mOfferParams = true;
  bool mPartialParams = false;
  bool mOfferTail = false;
  bool mPartialTail = false;
  bool mOfferLatency = true;
  bool mPartialLatency = false;
  bool mOfferGui = true;
  bool mPartialGui = false;
  bool mOfferTrackInfo = false;
  bool mPartialTrackInfo = false;
  uint32_t mTrackChannels = 2;
  bool mOfferTimerSupport = false;
  bool mOfferPosixFdSupport = false;
  // A strict host refuses timers and descriptors until it has learnt the
  // plug-in's extensions (after init); it counts what it refused.
  bool mRefuseRegistration = false;
  int mRefusedRegistrations = 0;

  // What the plug-in asked for: every extension id it looked up, in order.
  std::vector<std::string> mExtensionQueries;
  std::vector<std::string> mLogs;
  std::vector<int> mLogSeverities;
  int mRequestCallbacks = 0;
  int mFlushRequests = 0;
  int mRescans = 0;
  uint32_t mLastRescanFlags = 0;
  int mResizeRequests = 0;
  uint32_t mLastResizeWidth = 0, mLastResizeHeight = 0;
  // What the host does inside request_resize (a host that sets the size at
  // once); nothing when empty.
  std::function<void(uint32_t, uint32_t)> mOnResizeRequest;
  std::thread::id mMainThread;
  // Timers the plug-in holds with the host: id -> period in ms.
  std::vector<std::pair<clap_id, uint32_t>> mTimers;
  int mTimersUnregistered = 0;
  // File descriptors the plug-in asked the host to watch: fd -> flags.
  std::vector<std::pair<int, uint32_t>> mFds;
  int mFdsUnregistered = 0;

  // Calls every registered timer once, as the host's timer would.
  void FireTimers(const clap_plugin* plugin) const;
  // Calls on_fd for every registered descriptor that is readable now.
  void FireReadableFds(const clap_plugin* plugin) const;

private:
  static TestHost* Self(const clap_host* host);
  static const void* GetExtension(const clap_host* host, const char* id);

  clap_host mHost;
  clap_host_log mLog;
  clap_host_thread_check mThreadCheck;
  clap_host_params mParams;
  clap_host_params mParamsPartial;
  clap_host_tail mTail;
  clap_host_tail mTailPartial;
  clap_host_latency mLatency;
  clap_host_latency mLatencyPartial;
  clap_host_gui mGui;
  clap_host_gui mGuiPartial;
  clap_host_track_info mTrackInfo;
  clap_host_track_info mTrackInfoPartial;
  clap_host_timer_support mTimerSupport;
  clap_host_posix_fd_support mPosixFdSupport;
  clap_id mNextTimerId = 7;
};

// The events a test hands to process or flush.
class InputEvents {
public:
  InputEvents();
  void AddParamValue(clap_id id, double value, uint32_t time = 0);
  // Any event, copied as its header's size says.
  void Add(const clap_event_header* header);
  void Clear() { mStorage.clear(); }
  const clap_input_events* List() const { return &mList; }

private:
  std::vector<std::vector<uint8_t>> mStorage;
  clap_input_events mList;
};

// The events the plug-in sends, kept in order.
class OutputEvents {
public:
  OutputEvents();
  struct Event {
    uint16_t type;
    clap_id paramId;
    double value; // value events only
    // Every field as pushed; the value-event fields stay 0 for gestures.
    clap_event_header header{};
    int32_t noteId = 0;
    int16_t port = 0;
    int16_t channel = 0;
    int16_t key = 0;
    void* cookie = nullptr;
  };
  // Reserved, so that pushes during process allocate nothing.
  std::vector<Event> mEvents;
  const clap_output_events* List() const { return &mList; }

private:
  clap_output_events mList;
};

// Audio for process calls: one input and one output port of the given
// widths, in 32-bit or 64-bit samples, and the clap_process record that
// points at them. Process allocates nothing.
class AudioBuffers {
public:
  AudioBuffers(uint32_t inChannels, uint32_t outChannels, uint32_t maxFrames, bool use64);
  AudioBuffers(const AudioBuffers&) = delete;
  AudioBuffers& operator=(const AudioBuffers&) = delete;

  bool Is64() const { return mUse64; }
  uint32_t MaxFrames() const { return mMaxFrames; }
  void SetInput(uint32_t channel, uint32_t frame, double value);
  double Output(uint32_t channel, uint32_t frame) const;
  void FillOutputs(double value);

  // Makes the input and output the same buffers, as a host processing in place.
  void ShareInputAndOutput();

  // The transport sent with the following calls; none until set.
  void SetTransport(bool playing);
  void ClearTransport() { mHasTransport = false; }

  clap_process_status Process(const clap_plugin* plugin, uint32_t frames,
                              const clap_input_events* in = nullptr,
                              const clap_output_events* out = nullptr);

private:
  bool mUse64;
  uint32_t mMaxFrames;
  std::vector<std::vector<double>> mIn64, mOut64;
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<double*> mIn64Ptr, mOut64Ptr;
  std::vector<float*> mIn32Ptr, mOut32Ptr;
  clap_audio_buffer mInput;
  clap_audio_buffer mOutput;
  clap_event_transport mTransport;
  bool mHasTransport = false;
  int64_t mSteadyTime = 0;
};

// An empty event list, for calls without events.
const clap_input_events* NoInputEvents();

// The value events inside each gesture, in order, when events are gestures
// of parameter id alone, each closed and none nested; nullopt otherwise.
std::optional<std::vector<std::vector<double>>>
GestureValues(const std::vector<OutputEvents::Event>& events, clap_id id);

// A loaded module with its entry initialised; deinit and unload on release.
class PluginModule {
public:
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool Loaded() const { return mEntry != nullptr; }
  const std::string& Error() const { return mError; }
  const clap_plugin_entry* Entry() const { return mEntry; }
  const clap_plugin_factory* Factory() const;
  // Creates and initialises an instance; null on failure.
  const clap_plugin* Create(const TestHost& host) const;
  // The module handle (dlopen / LoadLibrary), for symbol checks.
  void* Handle() const { return mHandle; }
  void* Symbol(const char* name) const;

private:
  void* mHandle = nullptr;
  const clap_plugin_entry* mEntry = nullptr;
  std::string mError;
};

// The folder of the running test program, with a trailing separator.
std::string ExecutableDir();
// Kest.clap beside the test program, or the module that KEST_TEST_MODULE
// names: the package tests run the host tests against an installed copy.
std::string KestModulePath();

} // namespace kest::test
