#include "host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>

#include "failure.h"

namespace kest_host {

namespace {

// Xlib has one error handler per process. Another client may destroy the
// host window (and the editor in it) at any moment, so requests about it can
// fail after the fact: those errors on the host's own connection are
// ignored rather than ending kest-host; every other error goes on to the
// handler that was there before.
Display* gHostDisplay = nullptr;
XErrorHandler gPreviousHandler = nullptr;

int IgnoreGoneWindowErrors(Display* display, XErrorEvent* error) {
  if (display == gHostDisplay &&
      (error->error_code == BadWindow || error->error_code == BadDrawable ||
       error->error_code == BadMatch))
    return 0;
  return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

// Xlib's default handler of a lost connection ends the process, and with it
// what view has played so far. The loss of the host's own connection goes on
// to the connection's exit handler (Connection::Lost), which returns; any
// other connection's loss goes to the handler that was there before.
XIOErrorHandler gPreviousIOHandler = nullptr;

int TakeHostConnectionLoss(Display* display) {
  if (display == gHostDisplay || !gPreviousIOHandler)
    return 0;
  return gPreviousIOHandler(display);
}

} // namespace

struct HostWindow::Connection {
  Display* mDisplay = nullptr;
  ::Window mWindow = 0;
  Atom mProtocols = 0, mDeleteWindow = 0;
  bool mDestroyed = false;
  bool mCloseRequested = false;
  bool mLost = false;

  static void Lost(Display*, void* connection) {
    auto* self = static_cast<Connection*>(connection);
    self->mLost = true;
    self->mDestroyed = true;
    self->mCloseRequested = true;
  }

  // The editor's window: the host window's first child.
  ::Window Editor() const {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window editor = 0;
    if (XQueryTree(mDisplay, mWindow, &root, &parent, &children, &count) && count > 0)
      editor = children[0];
    if (children)
      XFree(children);
    if (!editor)
      throw RuntimeFailure("the plug-in's editor has no window in kest-host's window");
    return editor;
  }

  void MovePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(mDisplay, Editor(), DefaultRootWindow(mDisplay), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rootX, rootY, 0);
  }
};

HostWindow::HostWindow(uint32_t width, uint32_t height, const HostWindowPurpose& purpose)
    : mX(std::make_unique<Connection>()) {
  mX->mDisplay = XOpenDisplay(nullptr);
  if (!mX->mDisplay)
    throw RuntimeFailure("cannot open the X display; " + purpose.command +
                         " needs one (run it under xvfb-run)");
  int event = 0, error = 0, major = 0, minor = 0;
  if (purpose.pressesButtons &&
      !XTestQueryExtension(mX->mDisplay, &event, &error, &major, &minor)) {
    XCloseDisplay(mX->mDisplay);
    throw RuntimeFailure("the X display has no XTest extension, which " + purpose.command +
                         " needs for input");
  }
  gHostDisplay = mX->mDisplay;
  gPreviousHandler = XSetErrorHandler(IgnoreGoneWindowErrors);
  gPreviousIOHandler = XSetIOErrorHandler(TakeHostConnectionLoss);
  XSetIOErrorExitHandler(mX->mDisplay, &Connection::Lost, mX.get());
  const int screen = DefaultScreen(mX->mDisplay);
  // At the screen's origin, so that the whole editor is on screen for the
  // pointer and for the read-back.
  mX->mWindow = XCreateSimpleWindow(mX->mDisplay, RootWindow(mX->mDisplay, screen), 0, 0, width,
                                    height, 0, 0, BlackPixel(mX->mDisplay, screen));
  // The title both as Latin-1 (WM_NAME) and as UTF-8 (_NET_WM_NAME), since
  // file names may be either.
  XStoreName(mX->mDisplay, mX->mWindow, purpose.title.c_str());
  XChangeProperty(mX->mDisplay, mX->mWindow, XInternAtom(mX->mDisplay, "_NET_WM_NAME", False),
                  XInternAtom(mX->mDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(purpose.title.data()),
                  static_cast<int>(purpose.title.size()));
  // A window manager's close button asks rather than kills the connection.
  mX->mProtocols = XInternAtom(mX->mDisplay, "WM_PROTOCOLS", False);
  mX->mDeleteWindow = XInternAtom(mX->mDisplay, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(mX->mDisplay, mX->mWindow, &mX->mDeleteWindow, 1);
  XSelectInput(mX->mDisplay, mX->mWindow, StructureNotifyMask);
  XMapRaised(mX->mDisplay, mX->mWindow);
  XSync(mX->mDisplay, False);
}

HostWindow::~HostWindow() {
  if (!mX->mDestroyed)
    XDestroyWindow(mX->mDisplay, mX->mWindow);
  XSync(mX->mDisplay, False);
  // Put the previous handler back, unless someone replaced ours meanwhile.
  const XErrorHandler current = XSetErrorHandler(gPreviousHandler);
  if (current != IgnoreGoneWindowErrors)
    XSetErrorHandler(current);
  const XIOErrorHandler currentIO = XSetIOErrorHandler(gPreviousIOHandler);
  if (currentIO != TakeHostConnectionLoss)
    XSetIOErrorHandler(currentIO);
  gHostDisplay = nullptr;
  XCloseDisplay(mX->mDisplay);
}

unsigned long HostWindow::Id() const {
  return mX->mWindow;
}

void HostWindow::Resize(uint32_t width, uint32_t height) {
  if (mX->mDestroyed)
    return;
  XResizeWindow(mX->mDisplay, mX->mWindow, width, height);
  XSync(mX->mDisplay, False);
}

void HostWindow::Sync() {
  XSync(mX->mDisplay, False);
}

int HostWindow::ConnectionFd() const {
  return ConnectionNumber(mX->mDisplay);
}

bool HostWindow::ConnectionLost() const {
  return mX->mLost;
}

bool HostWindow::CloseRequested() {
  while (!mX->mLost && XPending(mX->mDisplay) > 0) {
    XEvent event;
    XNextEvent(mX->mDisplay, &event);
    if (event.type == ClientMessage && event.xclient.window == mX->mWindow &&
        event.xclient.message_type == mX->mProtocols && event.xclient.format == 32 &&
        static_cast<Atom>(event.xclient.data.l[0]) == mX->mDeleteWindow)
      mX->mCloseRequested = true;
    if (event.type == DestroyNotify && event.xdestroywindow.window == mX->mWindow) {
      mX->mDestroyed = true;
      mX->mCloseRequested = true;
    }
  }
  return mX->mCloseRequested;
}

void HostWindow::PressAt(int x, int y) {
  mX->MovePointer(x, y);
  XTestFakeButtonEvent(mX->mDisplay, 1, True, 0);
  XSync(mX->mDisplay, False);
}

void HostWindow::ReleaseAt(int x, int y) {
  mX->MovePointer(x, y);
  XTestFakeButtonEvent(mX->mDisplay, 1, False, 0);
  XSync(mX->mDisplay, False);
}

void HostWindow::ExposeEditor() {
  // The window keeps what it shows (no background): only the exposure goes.
  XClearArea(mX->mDisplay, mX->Editor(), 0, 0, 0, 0, True);
  XSync(mX->mDisplay, False);
}

HostWindow::Image HostWindow::CaptureEditor() {
  const ::Window editor = mX->Editor();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(mX->mDisplay, editor, &attributes) || attributes.width <= 0 ||
      attributes.height <= 0)
    throw RuntimeFailure("cannot read the size of the editor's window");
  // Only what is on screen can be read back.
  const int screen = DefaultScreen(mX->mDisplay);
  if (attributes.width > DisplayWidth(mX->mDisplay, screen) ||
      attributes.height > DisplayHeight(mX->mDisplay, screen))
    throw RuntimeFailure("the editor (" + std::to_string(attributes.width) + " x " +
                         std::to_string(attributes.height) + ") is larger than the screen");
  Image image;
  image.width = static_cast<uint32_t>(attributes.width);
  image.height = static_cast<uint32_t>(attributes.height);
  XImage* pixels =
      XGetImage(mX->mDisplay, editor, 0, 0, image.width, image.height, AllPlanes, ZPixmap);
  if (!pixels)
    throw RuntimeFailure("cannot read the editor's pixels back from the X server");
  const unsigned long redMask = pixels->red_mask, greenMask = pixels->green_mask,
                      blueMask = pixels->blue_mask;
  // Each channel scaled from its mask to 8 bits, whatever the visual's layout.
  auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
    if (!mask)
      return 0;
    int shift = 0;
    while (!((mask >> shift) & 1ul))
      ++shift;
    const unsigned long top = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255ul / top);
  };
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const unsigned long pixel = XGetPixel(pixels, static_cast<int>(x), static_cast<int>(y));
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      out[0] = channel(pixel, redMask);
      out[1] = channel(pixel, greenMask);
      out[2] = channel(pixel, blueMask);
    }
  XDestroyImage(pixels);
  return image;
}

} // namespace kest_host
