/*
 * Looks up the host's extensions once, checks that the functions they need are filled in, and
 * forwards calls to them. Until Init has run, every extension counts as missing, so logging does
 * nothing and the calls that return a bool give false. Parameter requests may come from any
 * thread: RunOnMainThread either runs them at once or leaves a bit in mPending, which
 * RunQueuedRequests later collects.
 */
#include "framework/plug/host_services.h"

namespace iplug {

namespace {

// get_extension returns an untyped pointer, so T must be the record type that belongs to id;
// nothing here can check it.
template <typename T> const T* Lookup(const clap_host* host, const char* id) {
  if (!host || !host->get_extension)
    return nullptr;
  return static_cast<const T*>(host->get_extension(host, id));
}

} // namespace

void HostServices::Init() {
  // A second call changes nothing, so the pointers stay the same for the life of the object.
  if (mInitialised)
    return;
  mInitialised = true;

  mLog = Lookup<clap_host_log>(mHost, CLAP_EXT_LOG);
  if (mLog && !mLog->log)
    mLog = nullptr;
  // Without a complete thread check, IsMainThread is always false and every request takes the
  // queued path.
  mThreadCheck = Lookup<clap_host_thread_check>(mHost, CLAP_EXT_THREAD_CHECK);
  if (mThreadCheck && (!mThreadCheck->is_main_thread || !mThreadCheck->is_audio_thread))
    mThreadCheck = nullptr;

  mTimerSupport = Lookup<clap_host_timer_support>(mHost, CLAP_EXT_TIMER_SUPPORT);
  if (mTimerSupport && (!mTimerSupport->register_timer || !mTimerSupport->unregister_timer))
    mTimerSupport = nullptr;
  mPosixFdSupport = Lookup<clap_host_posix_fd_support>(mHost, CLAP_EXT_POSIX_FD_SUPPORT);
  if (mPosixFdSupport && (!mPosixFdSupport->register_fd || !mPosixFdSupport->modify_fd ||
                          !mPosixFdSupport->unregister_fd))
    mPosixFdSupport = nullptr;

  // A null ext gives kMissing, a record with a null function kPartial. For example, params with
  // rescan and request_flush but no clear is kPartial, and Run then uses none of it. Nothing is
  // logged here; that waits until the extension is wanted.
  auto classify = [](auto& slot, const auto* ext, bool complete) {
    slot.ext = ext;
    slot.state = !ext ? kMissing : complete ? kPresent : kPartial;
  };
  const auto* params = Lookup<clap_host_params>(mHost, CLAP_EXT_PARAMS);
  classify(mParams, params, params && params->rescan && params->clear && params->request_flush);
  const auto* gui = Lookup<clap_host_gui>(mHost, CLAP_EXT_GUI);
  classify(mGui, gui,
           gui && gui->resize_hints_changed && gui->request_resize && gui->request_show &&
               gui->request_hide && gui->closed);
  const auto* tail = Lookup<clap_host_tail>(mHost, CLAP_EXT_TAIL);
  classify(mTail, tail, tail && tail->changed);
  // Looked up for completeness: the latency is fixed at 0, so changed is
  // never called and an incomplete record is never logged.
  const auto* latency = Lookup<clap_host_latency>(mHost, CLAP_EXT_LATENCY);
  classify(mLatency, latency, latency && latency->changed);
  const auto* trackInfo = Lookup<clap_host_track_info>(mHost, CLAP_EXT_TRACK_INFO);
  if (!trackInfo) // hosts from before track info left draft
    trackInfo = Lookup<clap_host_track_info>(mHost, CLAP_EXT_TRACK_INFO_COMPAT);
  classify(mTrackInfo, trackInfo, trackInfo && trackInfo->get);
}

void HostServices::LogHostMisbehaving(const char* message) const {
  Log(CLAP_LOG_HOST_MISBEHAVING, message);
}

void HostServices::Log(clap_log_severity severity, const char* message) const {
  if (mLog)
    mLog->log(mHost, severity, message);
}

bool HostServices::IsMainThread() const {
  return mThreadCheck && mThreadCheck->is_main_thread(mHost);
}

bool HostServices::UseTail() const {
  if (mTail.state == kPartial)
    LogHostMisbehaving("clap_host_tail is partially implemented");
  return mTail.state == kPresent;
}

bool HostServices::GetTrackInfo(clap_track_info* info) const {
  if (mTrackInfo.state == kPartial) {
    LogHostMisbehaving("clap_host_track_info is partially implemented");
    return false;
  }
  if (mTrackInfo.state != kPresent)
    return false;
  return mTrackInfo.ext->get(mHost, info);
}

bool HostServices::RequestResize(uint32_t width, uint32_t height) const {
  if (mGui.state == kPartial) {
    LogHostMisbehaving("clap_host_gui is partially implemented");
    return false;
  }
  if (mGui.state != kPresent)
    return false;
  return mGui.ext->request_resize(mHost, width, height);
}

bool HostServices::RegisterTimer(uint32_t periodMs, clap_id* timerId) const {
  // Without timer support this is false and timerId is left unwritten.
  return mTimerSupport && mTimerSupport->register_timer(mHost, periodMs, timerId);
}

void HostServices::UnregisterTimer(clap_id timerId) const {
  if (mTimerSupport)
    mTimerSupport->unregister_timer(mHost, timerId);
}

bool HostServices::RegisterFd(int fd, clap_posix_fd_flags_t flags) const {
  return mPosixFdSupport && mPosixFdSupport->register_fd(mHost, fd, flags);
}

void HostServices::UnregisterFd(int fd) const {
  if (mPosixFdSupport)
    mPosixFdSupport->unregister_fd(mHost, fd);
}

void HostServices::RunOnMainThread(Request request) {
  if (IsMainThread()) {
    Run(request);
    return;
  }
  // The bit is set before the callback is asked for, so the callback finds it. Repeated requests
  // merge: two rescans and a flush leave 2 | 1 = 3, and each runs once.
  mPending.fetch_or(request, std::memory_order_acq_rel);
  if (mHost && mHost->request_callback)
    mHost->request_callback(mHost);
}

void HostServices::RunQueuedRequests() {
  // Reading and clearing in one step loses nothing: a bit set by another thread meanwhile is
  // either in this batch or stays for the next. With nothing queued, Run gets 0 and does nothing.
  Run(mPending.exchange(0, std::memory_order_acq_rel));
}

// Requests are dropped when the params extension is missing or partial; only the partial case is
// logged. When both bits are set, the rescan goes out before the flush.
void HostServices::Run(uint32_t requests) {
  if (requests & (kRequestFlush | kRequestRescan)) {
    if (mParams.state == kPartial) {
      LogHostMisbehaving("clap_host_params is partially implemented");
    } else if (mParams.state == kPresent) {
      if (requests & kRequestRescan)
        mParams.ext->rescan(mHost, CLAP_PARAM_RESCAN_VALUES);
      if (requests & kRequestFlush)
        mParams.ext->request_flush(mHost);
    }
  }
}

} // namespace iplug
