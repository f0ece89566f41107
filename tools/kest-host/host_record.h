#pragma once

// The clap_host that kest-host hands to the plug-in, with the host extensions
// a plug-in may ask for: log, thread-check, params and state; and, for a host
// that shows the editor, gui, timer-support and posix-fd-support, whose
// requests it records for the editor's host window to serve. The thread that
// constructs it is the main thread; the render thread registers itself as the
// audio thread while it runs.

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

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
  clap_log_severity mPrintedSeverity = CLAP_LOG_WARNING;

  // Set before the plug-in is created: offer the editor's host extensions.
  bool mOfferEditor = false;

  // [main thread] What the plug-in holds with the host: timers (id, period
  // in ms) and watched descriptors (fd, flags), in the order registered.
  const std::vector<std::pair<clap_id, uint32_t>>& Timers() const { return mTimers; }
  const std::vector<std::pair<int, uint32_t>>& Fds() const { return mFds; }
  // The editor size the plug-in asked for since the last call; clears it.
  bool TakeResizeRequest(uint32_t& width, uint32_t& height);

private:
  static HostRecord* Self(const clap_host* host);
  static const void* GetExtension(const clap_host* host, const char* id) noexcept;

  clap_host mHost{};
  clap_host_log mLog{};
  clap_host_thread_check mThreadCheck{};
  clap_host_params mParams{};
  clap_host_state mState{};
  clap_host_gui mGui{};
  clap_host_timer_support mTimerSupport{};
  clap_host_posix_fd_support mPosixFdSupport{};
  std::vector<std::pair<clap_id, uint32_t>> mTimers;
  std::vector<std::pair<int, uint32_t>> mFds;
  clap_id mNextTimerId = 1;
  bool mResizeRequested = false;
  uint32_t mRequestedWidth = 0, mRequestedHeight = 0;
  std::thread::id mMainThread;
  std::atomic<std::thread::id> mAudioThread{};
  std::atomic<bool> mCallbackRequested{false};
};

} // namespace kest_host
