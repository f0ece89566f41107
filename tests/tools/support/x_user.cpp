/*
 * Drives another program's windows over an X connection of its own, opened in the constructor and
 * closed in the destructor. The methods pass mDisplay straight to Xlib, so they need Connected()
 * to be true. WaitForWindow yields the window id that the others take. Xlib buffers requests, so
 * each action ends with XSync, which returns once the server has processed them.
 */
#include "x_user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace kest::test {

namespace {

Display* D(void* display) {
  return static_cast<Display*>(display);
}

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

XUser::XUser() : mDisplay(XOpenDisplay(nullptr)) {}

XUser::~XUser() {
  if (mDisplay)
    XCloseDisplay(D(mDisplay));
}

unsigned long XUser::WaitForWindow(const std::string& title, int width, int height,
                                   const std::function<bool()>& stillWaiting) {
  Display* display = D(mDisplay);
  // The pauses alone make up the limit, 1000 times 20 ms. stillWaiting is asked before every scan,
  // so a false answer ends the wait at once.
  for (int attempt = 0; attempt < 1000 && stillWaiting(); ++attempt) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
          if (title == name)
            found = children[i];
          XFree(name);
        }
      }
      if (children)
        XFree(children);
    }
    XWindowAttributes attributes{};
    // A window with the right title but another size is looked up afresh after the pause, as it
    // may still be resized.
    if (found && XGetWindowAttributes(display, found, &attributes) && attributes.width == width &&
        attributes.height == height)
      return found;
    Pause(20);
  }
  return 0;
}

void XUser::SendDeleteWindow(unsigned long window) {
  Display* display = D(mDisplay);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

void XUser::Destroy(unsigned long window) {
  XDestroyWindow(D(mDisplay), window);
  XSync(D(mDisplay), False);
}

void XUser::KillClient(unsigned long window) {
  XKillClient(D(mDisplay), window);
  XSync(D(mDisplay), False);
}

void XUser::DragDown(unsigned long window, int x, int y, int dy) {
  Display* display = D(mDisplay);
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  const int screen = DefaultScreen(display);
  XTestFakeMotionEvent(display, screen, rootX, rootY, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XSync(display, False);
  for (int step = 1; step <= 10; ++step) {
    Pause(15);
    // Multiplying before dividing keeps the last integer step exact: dy 25 gives 2, 5, 7 and so
    // on, and 25 at step 10.
    XTestFakeMotionEvent(display, screen, rootX, rootY + dy * step / 10, 0);
    XSync(display, False);
  }
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);
}

} // namespace kest::test
