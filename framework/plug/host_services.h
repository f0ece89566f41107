#pragma once

#include <atomic>
#include <cstdint>

#include <clap/clap.h>

namespace iplug {

// The host's side of an instance: its record and the host extensions, looked
// up once at init. A present extension that lacks a function is treated as
// missing, and logged as partially implemented when it would have been used.
class HostServices {
public:
  // Requests that must run on the host's main thread.
  enum Request : uint32_t {
    kRequestFlush = 1u << 0,  // params.request_flush
    kRequestRescan = 1u << 1, // params.rescan(CLAP_PARAM_RESCAN_VALUES)
  };

  explicit HostServices(const clap_host* host) : mHost(host) {}

  // [main-thread] Looks the extensions up; called by the plug-in's init.
  void Init();

  const clap_host* Host() const { return mHost; }

  // [thread-safe] Logs with CLAP_LOG_HOST_MISBEHAVING, if the host logs.
  void LogHostMisbehaving(const char* message) const;
  // [thread-safe] Logs with the given severity, if the host logs.
  void Log(clap_log_severity severity, const char* message) const;
  // [thread-safe] True when the host says so; false when it cannot tell.
  bool IsMainThread() const;

  // [main-thread] Whether the host's tail extension can be used; logs an
  // incomplete one.
  bool UseTail() const;

  // [main-thread] The track's information, if the host gives it.
  bool GetTrackInfo(clap_track_info* info) const;
  // [main-thread] Asks the host to resize the editor; false (and logged)
  // when its gui extension is incomplete, false when it is missing.
  bool RequestResize(uint32_t width, uint32_t height) const;

  // [main-thread] The host's periodic timer, where it offers one.
  bool HasTimerSupport() const { return mTimerSupport != nullptr; }
  bool RegisterTimer(uint32_t periodMs, clap_id* timerId) const;
  void UnregisterTimer(clap_id timerId) const;

  // [main-thread] The host's watch over a file descriptor, where it offers
  // one: the plug-in's on_fd runs when the descriptor is ready.
  bool RegisterFd(int fd, clap_posix_fd_flags_t flags) const;
  void UnregisterFd(int fd) const;

  // [any thread] Runs the request now when on the main thread, otherwise
  // queues it and asks the host for a main-thread callback.
  void RunOnMainThread(Request request);
  // [main-thread] Runs whatever has been queued (on_main_thread, destroy).
  void RunQueuedRequests();

private:
  enum State { kMissing, kPresent, kPartial };
  template <typename T> struct Ext {
    const T* ext = nullptr;
    State state = kMissing;
  };

  void Run(uint32_t requests);

  const clap_host* mHost;
  bool mInitialised = false;
  const clap_host_log* mLog = nullptr;
  const clap_host_thread_check* mThreadCheck = nullptr;
  Ext<clap_host_params> mParams;
  Ext<clap_host_gui> mGui;
  Ext<clap_host_tail> mTail;
  Ext<clap_host_latency> mLatency;
  Ext<clap_host_track_info> mTrackInfo;
  const clap_host_timer_support* mTimerSupport = nullptr;
  const clap_host_posix_fd_support* mPosixFdSupport = nullptr;
  std::atomic<uint32_t> mPending{0};
};

} // namespace iplug
