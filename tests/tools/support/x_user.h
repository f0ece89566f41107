#pragma once

// Another client on the test's X server that does to a window what a window
// manager and a user's mouse do: find it by title, ask it to close, destroy
// it, drag in it with the real pointer (XTest). Xlib stays inside the .cpp,
// since its macros clash with GoogleTest's names.

#include <cstdint>
#include <functional>
#include <string>

namespace kest::test {

class XUser {
public:
  XUser();
  ~XUser();
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  bool Connected() const { return mDisplay != nullptr; }

  // The top-level window titled title once it is width x height; 0 when
  // stillWaiting returns false or nothing came within 20 s.
  unsigned long WaitForWindow(const std::string& title, int width, int height,
                              const std::function<bool()>& stillWaiting);
  // The ClientMessage WM_PROTOCOLS / WM_DELETE_WINDOW of a close button.
  void SendDeleteWindow(unsigned long window);
  void Destroy(unsigned long window);
  // Closes the connection of the client that made window, as xdotool's
  // windowkill and xkill do.
  void KillClient(unsigned long window);
  // A left-button drag from (x, y) of window, dy pixels down, in ten steps.
  void DragDown(unsigned long window, int x, int y, int dy);

private:
  void* mDisplay = nullptr;
};

} // namespace kest::test
