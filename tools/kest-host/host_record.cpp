/*
 * Fills in the tables of C callbacks through which a CLAP plug-in calls its host, and keeps what
 * those calls ask for. The constructor stores the object's own address in host_data, and callbacks
 * that need state get back to it through Self. The plug-in finds the extension tables by id
 * through GetExtension; timers, descriptors and resize requests are only recorded, for the host to
 * read or take later. The audio thread's id and the callback flag are atomic; the other records
 * are plain members without a lock.
 */
#include "host_record.h"

#include <cstdio>
#include <cstring>

#include "kest_version.h"

namespace kest_host {

namespace {

// The default also takes values outside the list, so an unknown severity still gets a printable
// word.
const char* SeverityName(clap_log_severity severity) {
  switch (severity) {
  case CLAP_LOG_DEBUG:
    return "debug";
  case CLAP_LOG_INFO:
    return "info";
  case CLAP_LOG_WARNING:
    return "warning";
  case CLAP_LOG_ERROR:
    return "error";
  case CLAP_LOG_FATAL:
    return "fatal";
  case CLAP_LOG_HOST_MISBEHAVING:
    return "host misbehaving";
  case CLAP_LOG_PLUGIN_MISBEHAVING:
    return "plug-in misbehaving";
  default:
    return "log";
  }
}

} // namespace

// host_data points at this object and the plug-in is handed pointers into it, so it has to stay at
// one address and outlive the plug-in.
HostRecord::HostRecord() : mMainThread(std::this_thread::get_id()) {
  mHost.clap_version = CLAP_VERSION_INIT;
  mHost.host_data = this;
  mHost.name = "kest-host";
  mHost.vendor = "Quillfen";
  mHost.url = "";
  mHost.version = KEST_VERSION_STRING;
  mHost.get_extension = GetExtension;
  // kest-host renders from start to end without pause: restarts and process
  // requests have nothing to wake.
  mHost.request_restart = [](const clap_host*) noexcept {};
  mHost.request_process = [](const clap_host*) noexcept {};
  // CLAP lets a plug-in call this from any thread, hence the atomic flag. Several requests before
  // the next TakeCallbackRequest merge into one.
  mHost.request_callback = [](const clap_host* host) noexcept {
    Self(host)->mCallbackRequested.store(true);
  };

  mLog.log = [](const clap_host* host, clap_log_severity severity, const char* message) noexcept {
    // Severities compare as numbers: with the threshold at warning (2), info (1) is dropped and
    // error (3) printed. The two misbehaving values lie above fatal, so they pass as well.
    if (severity < Self(host)->mPrintedSeverity)
      return;
    std::fprintf(stderr, "kest-host: plug-in %s: %s\n", SeverityName(severity),
                 message ? message : "");
  };
  mThreadCheck.is_main_thread = [](const clap_host* host) noexcept {
    return std::this_thread::get_id() == Self(host)->mMainThread;
  };
  // Outside EnterAudioThread and LeaveAudioThread the stored id is that of no thread, which no
  // running thread's id equals, so the answer is false everywhere.
  mThreadCheck.is_audio_thread = [](const clap_host* host) noexcept {
    return std::this_thread::get_id() == Self(host)->mAudioThread.load();
  };
  // Values only change through kest-host itself, which reads them back when
  // it needs them, and through the editor, whose changes arrive with every
  // block processed; the flushes kest-host makes after its own edits and at
  // the end of a view serve the rest.
  mParams.rescan = [](const clap_host*, clap_param_rescan_flags) noexcept {};
  mParams.clear = [](const clap_host*, clap_id, clap_param_clear_flags) noexcept {};
  mParams.request_flush = [](const clap_host*) noexcept {};
  mState.mark_dirty = [](const clap_host*) noexcept {};

  // The editor lives in a window of kest-host's own that follows its size;
  // showing, hiding and closing are kest-host's decisions alone.
  mGui.resize_hints_changed = [](const clap_host*) noexcept {};
  // Accepts at once and leaves the resizing to the caller of TakeResizeRequest. A later request
  // overwrites one not yet taken: after 800 x 600 and then 900 x 700, only 900 x 700 is reported.
  mGui.request_resize = [](const clap_host* host, uint32_t width, uint32_t height) noexcept {
    HostRecord* self = Self(host);
    self->mResizeRequested = true;
    self->mRequestedWidth = width;
    self->mRequestedHeight = height;
    return true;
  };
  mGui.request_show = [](const clap_host*) noexcept { return false; };
  mGui.request_hide = [](const clap_host*) noexcept { return false; };
  mGui.closed = [](const clap_host*, bool) noexcept {};

  // Ids count up from 1 and are not given out again after unregistering: register, unregister,
  // register yields 1 and then 2.
  mTimerSupport.register_timer = [](const clap_host* host, uint32_t periodMs,
                                    clap_id* timerId) noexcept {
    HostRecord* self = Self(host);
    if (!timerId)
      return false;
    *timerId = self->mNextTimerId++;
    self->mTimers.emplace_back(*timerId, periodMs);
    return true;
  };
  mTimerSupport.unregister_timer = [](const clap_host* host, clap_id timerId) noexcept {
    auto& timers = Self(host)->mTimers;
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->first == timerId) {
        // Erasing invalidates the iterator, so the loop must not go on after it.
        timers.erase(it);
        return true;
      }
    return false;
  };
  // A descriptor is listed at most once: registering it again fails and leaves its flags as they
  // were. modify_fd is the way to change them.
  mPosixFdSupport.register_fd = [](const clap_host* host, int fd,
                                   clap_posix_fd_flags_t flags) noexcept {
    auto& fds = Self(host)->mFds;
    for (const auto& entry : fds)
      if (entry.first == fd)
        return false;
    fds.emplace_back(fd, flags);
    return true;
  };
  mPosixFdSupport.modify_fd = [](const clap_host* host, int fd,
                                 clap_posix_fd_flags_t flags) noexcept {
    for (auto& entry : Self(host)->mFds)
      if (entry.first == fd) {
        entry.second = flags;
        return true;
      }
    return false;
  };
  mPosixFdSupport.unregister_fd = [](const clap_host* host, int fd) noexcept {
    auto& fds = Self(host)->mFds;
    for (auto it = fds.begin(); it != fds.end(); ++it)
      if (it->first == fd) {
        fds.erase(it);
        return true;
      }
    return false;
  };
}

// Writes width and height only when it returns true; otherwise the caller's values stay untouched.
bool HostRecord::TakeResizeRequest(uint32_t& width, uint32_t& height) {
  if (!mResizeRequested)
    return false;
  mResizeRequested = false;
  width = mRequestedWidth;
  height = mRequestedHeight;
  return true;
}

HostRecord* HostRecord::Self(const clap_host* host) {
  return static_cast<HostRecord*>(host->host_data);
}

// Ids are compared by content, since the plug-in passes a string of its own. Null tells it that
// the host does not offer the extension.
const void* HostRecord::GetExtension(const clap_host* host, const char* id) noexcept {
  if (!host || !id)
    return nullptr;
  HostRecord* self = Self(host);
  if (!std::strcmp(id, CLAP_EXT_LOG))
    return &self->mLog;
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK))
    return &self->mThreadCheck;
  if (!std::strcmp(id, CLAP_EXT_PARAMS))
    return &self->mParams;
  if (!std::strcmp(id, CLAP_EXT_STATE))
    return &self->mState;
  // The flag is read at each query, so clearing it later does not take back a table the plug-in
  // already holds.
  if (self->mOfferEditor) {
    if (!std::strcmp(id, CLAP_EXT_GUI))
      return &self->mGui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT))
      return &self->mTimerSupport;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT))
      return &self->mPosixFdSupport;
  }
  return nullptr;
}

void HostRecord::EnterAudioThread() {
  mAudioThread.store(std::this_thread::get_id());
}

void HostRecord::LeaveAudioThread() {
  mAudioThread.store(std::thread::id());
}

} // namespace kest_host
