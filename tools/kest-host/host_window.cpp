#include "host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>

#include "failure.h"

namespace kest_host {

struct HostWindow::Connection {
  Display* display = nullptr;
  ::Window window = 0;

  // The editor's window: the host window's first child.
  ::Window Editor() const {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window editor = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && count > 0)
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
    XTranslateCoordinates(display, Editor(), DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
  }
};

HostWindow::HostWindow(uint32_t width, uint32_t height) : mX(std::make_unique<Connection>()) {
  mX->display = XOpenDisplay(nullptr);
  if (!mX->display)
    throw RuntimeFailure("cannot open the X display; snapshot needs one (run it under xvfb-run)");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(mX->display, &event, &error, &major, &minor)) {
    XCloseDisplay(mX->display);
    throw RuntimeFailure("the X display has no XTest extension, which snapshot needs for input");
  }
  const int screen = DefaultScreen(mX->display);
  // At the screen's origin, so that the whole editor is on screen for the
  // pointer and for the read-back.
  mX->window = XCreateSimpleWindow(mX->display, RootWindow(mX->display, screen), 0, 0, width,
                                   height, 0, 0, BlackPixel(mX->display, screen));
  XStoreName(mX->display, mX->window, "kest-host");
  XMapRaised(mX->display, mX->window);
  XSync(mX->display, False);
}

HostWindow::~HostWindow() {
  XDestroyWindow(mX->display, mX->window);
  XCloseDisplay(mX->display);
}

unsigned long HostWindow::Id() const {
  return mX->window;
}

void HostWindow::Resize(uint32_t width, uint32_t height) {
  XResizeWindow(mX->display, mX->window, width, height);
  XSync(mX->display, False);
}

void HostWindow::Sync() {
  XSync(mX->display, False);
}

void HostWindow::PressAt(int x, int y) {
  mX->MovePointer(x, y);
  XTestFakeButtonEvent(mX->display, 1, True, 0);
  XSync(mX->display, False);
}

void HostWindow::ReleaseAt(int x, int y) {
  mX->MovePointer(x, y);
  XTestFakeButtonEvent(mX->display, 1, False, 0);
  XSync(mX->display, False);
}

HostWindow::Image HostWindow::CaptureEditor() {
  const ::Window editor = mX->Editor();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(mX->display, editor, &attributes) || attributes.width <= 0 ||
      attributes.height <= 0)
    throw RuntimeFailure("cannot read the size of the editor's window");
  // Only what is on screen can be read back.
  const int screen = DefaultScreen(mX->display);
  if (attributes.width > DisplayWidth(mX->display, screen) ||
      attributes.height > DisplayHeight(mX->display, screen))
    throw RuntimeFailure("the editor (" + std::to_string(attributes.width) + " x " +
                         std::to_string(attributes.height) + ") is larger than the screen");
  Image image;
  image.width = static_cast<uint32_t>(attributes.width);
  image.height = static_cast<uint32_t>(attributes.height);
  XImage* pixels =
      XGetImage(mX->display, editor, 0, 0, image.width, image.height, AllPlanes, ZPixmap);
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
