#pragma once

// The clap_host that kest-host hands to the plug-in, with the host extensions
// a plug-in may ask for: log, thread-check, params and state. The thread that
// constructs it is the main thread; the render thread registers itself as the
// audio thread while it runs.

#include <atomic>
#include <thread>

#include <clap/clap.h>

namespace kest_host {

class HostRecord {
public:
  HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  const clap_host* Host() const { return &mHost; }

  // [audio thread] marks the calling thread as the audio thread, or none.
  void EnterAudioThread();
  void LeaveAudioThread();

  // Whether the plug-in asked for on_main_thread since the last call; clears it.
  bool TakeCallbackRequest() { return mCallbackRequested.exchange(false); }

  // Messages of this severity and above go to standard error.
  clap_log_severity printedSeverity = CLAP_LOG_WARNING;

private:
  static HostRecord* Self(const clap_host* host);
  static const void* GetExtension(const clap_host* host, const char* id) noexcept;

  clap_host mHost{};
  clap_host_log mLog{};
  clap_host_thread_check mThreadCheck{};
  clap_host_params mParams{};
  clap_host_state mState{};
  std::thread::id mMainThread;
  std::atomic<std::thread::id> mAudioThread{};
  std::atomic<bool> mCallbackRequested{false};
};

} // namespace kest_host
