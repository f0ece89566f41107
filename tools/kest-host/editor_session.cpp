#include "editor_session.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "failure.h"
#include "host_record.h"
#include "plugin_instance.h"

namespace kest_host {

namespace {

template <typename T> const T* Extension(const clap_plugin* plugin, const char* id) {
  return plugin->get_extension ? static_cast<const T*>(plugin->get_extension(plugin, id)) : nullptr;
}

const clap_plugin_gui* X11Gui(const clap_plugin* plugin) {
  const auto* gui = Extension<clap_plugin_gui>(plugin, CLAP_EXT_GUI);
  if (!gui || !gui->is_api_supported || !gui->create || !gui->destroy || !gui->get_size ||
      !gui->set_parent || !gui->set_size || !gui->adjust_size ||
      !gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false))
    throw RuntimeFailure("the plug-in has no editor that kest-host can embed (X11)");
  return gui;
}

} // namespace

EditorSession::EditorSession(PluginInstance& instance, double scale,
                             const HostWindowPurpose& purpose)
    : mInstance(instance), mHost(instance.Host()), mPlugin(instance.Plugin()),
      mGui(X11Gui(mPlugin)), mWindow(1, 1, purpose) {
  if (const auto* e = Extension<clap_plugin_timer_support>(mPlugin, CLAP_EXT_TIMER_SUPPORT);
      e && e->on_timer)
    mTimers = e;
  if (const auto* e = Extension<clap_plugin_posix_fd_support>(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT);
      e && e->on_fd)
    mFds = e;

  if (!mGui->create(mPlugin, CLAP_WINDOW_API_X11, false))
    throw RuntimeFailure("the plug-in refused to create its editor");
  clap_window window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = mWindow.Id();
  if (!mGui->set_parent(mPlugin, &window) ||
      !mGui->get_size(mPlugin, &mNaturalWidth, &mNaturalHeight) || mNaturalWidth == 0 ||
      mNaturalHeight == 0) {
    mGui->destroy(mPlugin);
    throw RuntimeFailure("the plug-in could not open its editor in kest-host's window");
  }
  mWidth = mNaturalWidth;
  mHeight = mNaturalHeight;
  if (scale != 1.0) {
    uint32_t width = static_cast<uint32_t>(std::lround(mNaturalWidth * scale));
    uint32_t height = static_cast<uint32_t>(std::lround(mNaturalHeight * scale));
    if (!mGui->adjust_size(mPlugin, &width, &height) || !mGui->set_size(mPlugin, width, height) ||
        !mGui->get_size(mPlugin, &mWidth, &mHeight)) {
      mGui->destroy(mPlugin);
      throw RuntimeFailure("the plug-in refused the editor size for scale " +
                           std::to_string(scale));
    }
  }
  // The size now set is the one asked for; no request is outstanding.
  uint32_t ignoredWidth = 0, ignoredHeight = 0;
  mHost.TakeResizeRequest(ignoredWidth, ignoredHeight);
  mWindow.Resize(mWidth, mHeight);
}

EditorSession::~EditorSession() {
  mGui->destroy(mPlugin);
  mWindow.Sync();
}

void EditorSession::Serve(int waitMs) {
  ServeFds(waitMs);
  if (mTimers) {
    // A callback may register or unregister timers: the round covers the
    // ones held when it began that are still held.
    const auto timers = mHost.Timers();
    for (const auto& [id, period] : timers) {
      bool held = false;
      for (const auto& current : mHost.Timers())
        held = held || current.first == id;
      if (held)
        mTimers->on_timer(mPlugin, id);
    }
  }
  mInstance.ServiceMainThread();
  FollowResizeRequest();
}

void EditorSession::ServeFds(int waitMs) {
  if (!mFds)
    return;
  // A burst of input may reach the plug-in's connection in pieces: after the
  // first readable round, briefly wait for more.
  int timeout = waitMs;
  for (int round = 0; round < 16; ++round) {
    if (!PollFds(timeout, -1))
      return;
    timeout = waitMs > 0 ? 10 : 0;
  }
}

bool EditorSession::PollFds(int waitMs, int extraFd) {
  std::vector<pollfd> watched;
  if (mFds)
    for (const auto& [fd, flags] : mHost.Fds()) {
      short events = 0;
      if (flags & CLAP_POSIX_FD_READ)
        events |= POLLIN;
      if (flags & CLAP_POSIX_FD_WRITE)
        events |= POLLOUT;
      watched.push_back({fd, events, 0});
    }
  const size_t pluginFds = watched.size();
  if (extraFd >= 0)
    watched.push_back({extraFd, POLLIN, 0});
  if (watched.empty() || poll(watched.data(), watched.size(), waitMs) <= 0)
    return false;
  for (size_t i = 0; i < pluginFds; ++i) {
    const pollfd& p = watched[i];
    clap_posix_fd_flags_t flags = 0;
    if (p.revents & POLLIN)
      flags |= CLAP_POSIX_FD_READ;
    if (p.revents & POLLOUT)
      flags |= CLAP_POSIX_FD_WRITE;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
      flags |= CLAP_POSIX_FD_ERROR;
    if (flags)
      mFds->on_fd(mPlugin, p.fd, flags);
  }
  return true;
}

void EditorSession::ServeInRealTime(int maxWaitMs) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point now = Clock::now();
  // Timers registered since the last round start their first period now;
  // unregistered ones are forgotten.
  std::map<clap_id, Clock::time_point> due;
  for (const auto& [id, period] : mHost.Timers()) {
    const auto known = mTimerDue.find(id);
    due[id] = known != mTimerDue.end() ? known->second : now + std::chrono::milliseconds(period);
  }
  mTimerDue = std::move(due);

  int waitMs = maxWaitMs;
  for (const auto& [id, when] : mTimerDue) {
    const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    waitMs = static_cast<int>(std::clamp<long long>(untilDue, 0, waitMs));
  }
  PollFds(waitMs, mWindow.ConnectionFd());

  if (mTimers) {
    now = Clock::now();
    // In the order registered; a callback may register or unregister timers.
    const auto timers = mHost.Timers();
    for (const auto& [id, period] : timers) {
      const auto it = mTimerDue.find(id);
      if (it == mTimerDue.end() || it->second > now)
        continue;
      bool held = false;
      for (const auto& current : mHost.Timers())
        held = held || current.first == id;
      if (!held)
        continue;
      // The next period counts from this one's due time, so the ticks keep
      // their rate; after a stall they restart from now instead of bunching.
      const auto periodTime = std::chrono::milliseconds(std::max<uint32_t>(period, 1));
      it->second += periodTime;
      if (it->second <= now)
        it->second = now + periodTime;
      mTimers->on_timer(mPlugin, id);
    }
  }
  mInstance.ServiceMainThread();
  FollowResizeRequest();
}

void EditorSession::FollowResizeRequest() {
  uint32_t width = 0, height = 0;
  if (!mHost.TakeResizeRequest(width, height) || width == 0 || height == 0)
    return;
  mWidth = width;
  mHeight = height;
  mWindow.Resize(width, height);
}

void EditorSession::Click(double x, double y) {
  const double sx = static_cast<double>(mWidth) / mNaturalWidth;
  const double sy = static_cast<double>(mHeight) / mNaturalHeight;
  const int px = static_cast<int>(std::lround(x * sx));
  const int py = static_cast<int>(std::lround(y * sy));
  mWindow.PressAt(px, py);
  Serve(200);
  mWindow.ReleaseAt(px, py);
  Serve(200);
}

HostWindow::Image EditorSession::Capture() {
  // The picture is the editor drawn whole: what frames drew piece by piece
  // while the audio played (where the curves moved) may differ from that by
  // an antialiasing step at the pieces' edges, depending on how the timers
  // fell, and the same input must give the same picture.
  mWindow.ExposeEditor();
  for (int round = 0; round < 3; ++round)
    Serve(20);
  // The editor's last frame was sent on its own connection: give the server
  // a moment to draw it before reading the window back.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  mWindow.Sync();
  return mWindow.CaptureEditor();
}

} // namespace kest_host
