#pragma once

// The plug-in's editor hosted as a DAW hosts it on Linux: created through
// "clap.gui" with the "x11" api, embedded in kest-host's own window, and kept
// alive by the host's side of "clap.timer-support" and
// "clap.posix-fd-support", which kest-host serves when it chooses (so that a
// render can drive the editor on its own clock). The host record must offer
// the editor's extensions.

#include <chrono>
#include <cstdint>
#include <map>

#include <clap/clap.h>

#include "host_window.h"

namespace kest_host {

class HostRecord;
class PluginInstance;

class EditorSession {
public:
  // Opens the editor at scale times its natural size: the size is adjusted
  // by the plug-in and then set. Throws RuntimeFailure (no display, no X11
  // editor, a refused call).
  EditorSession(PluginInstance& instance, double scale, const HostWindowPurpose& purpose = {});
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // [main thread] One round of the host's loop: the watched descriptors that
  // are readable (waiting up to waitMs for the first), every timer once in
  // the order registered, and the plug-in's requests.
  void Serve(int waitMs);

  // [main thread] One round of the host's loop on the real clock, as a DAW
  // runs it: waits up to maxWaitMs (less when a timer falls due sooner) for
  // the watched descriptors or the window, serves what is readable, runs each
  // timer whose period has passed, and the plug-in's requests.
  void ServeInRealTime(int maxWaitMs);

  // [main thread] Whether the window manager asked to close the window or
  // the window was destroyed.
  bool CloseRequested() { return mWindow.CloseRequested(); }
  // Whether that was because the connection to the X server was lost.
  bool ConnectionLost() const { return mWindow.ConnectionLost(); }

  // A left click at (x, y) of the editor at its natural size, placed at the
  // editor's current scale.
  void Click(double x, double y);

  uint32_t Width() const { return mWidth; }
  uint32_t Height() const { return mHeight; }
  HostWindow::Image Capture();

private:
  void ServeFds(int waitMs);
  // One poll of the watched descriptors and extraFd (-1: none); true when
  // something was readable.
  bool PollFds(int waitMs, int extraFd);
  void FollowResizeRequest();

  PluginInstance& mInstance;
  HostRecord& mHost;
  const clap_plugin* mPlugin;
  const clap_plugin_gui* mGui = nullptr;
  const clap_plugin_timer_support* mTimers = nullptr;
  const clap_plugin_posix_fd_support* mFds = nullptr;
  uint32_t mNaturalWidth = 0, mNaturalHeight = 0;
  uint32_t mWidth = 0, mHeight = 0;
  HostWindow mWindow;
  // On the real clock: when each timer is next due.
  std::map<clap_id, std::chrono::steady_clock::time_point> mTimerDue;
};

} // namespace kest_host
