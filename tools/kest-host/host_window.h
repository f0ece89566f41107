#pragma once

// kest-host's own top-level X11 window, the parent of the plug-in's editor:
// it follows the editor's size, presses the editor's buttons with real
// pointer events (XTest), reads back what the editor's window shows, and
// tells when the window manager asks to close it, the window is destroyed or
// the connection to the X server is lost.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kest_host {

// What the window is for: its title, the command named when there is no
// display, and whether kest-host presses the editor's buttons itself.
struct HostWindowPurpose {
  std::string title = "kest-host";
  std::string command = "snapshot";
  bool pressesButtons = true;
};

class HostWindow {
public:
  // Throws RuntimeFailure when there is no X display, or no XTest on it when
  // kest-host presses buttons.
  HostWindow(uint32_t width, uint32_t height, const HostWindowPurpose& purpose);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // The X window id, as clap_window.x11 carries it.
  unsigned long Id() const;

  void Resize(uint32_t width, uint32_t height);
  // Waits until the server has handled every request made so far.
  void Sync();

  // The connection's descriptor, readable when events arrive.
  int ConnectionFd() const;
  // [main thread] Handles the events that arrived; true once the window
  // manager asked to close the window (WM_DELETE_WINDOW), the window was
  // destroyed by someone else or the connection was lost.
  bool CloseRequested();
  // Whether the connection to the X server was lost (the client killed, the
  // server gone); every later request on it does nothing.
  bool ConnectionLost() const;

  // A left click at (x, y) of the editor's window (the window's only child).
  void PressAt(int x, int y);
  void ReleaseAt(int x, int y);

  // Tells the editor's window that all of it was lost, as a window system
  // does when it uncovers a window: the editor draws it all anew.
  void ExposeEditor();

  // What the editor's window shows: its size and 8-bit RGB rows, top to bottom.
  struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
  };
  Image CaptureEditor();

private:
  struct Connection;
  std::unique_ptr<Connection> mX;
};

} // namespace kest_host
