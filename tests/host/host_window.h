// The host's side of an editor test: a top-level window of the test's own
// that parents the editor (X11 or Win32), input sent as the window system
// would send it, and the window's size and pixels read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/clap_test_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace kest::test {

#ifdef _WIN32
// Gives an editor test a real parent window, through two classes of one name and mostly the same
// calls, one for Win32 and one for X11, chosen at compile time. A test constructs the window,
// checks Valid(), hands the editor what Fill() writes and finds the editor's own window with
// Children(). Input from Press(), Drag() and Release() only reaches a queue, so Pump() has to run
// before Size() or Pixels() can show its effect. Win32 input is posted to one given window, while
// X11 input moves the display's real pointer and lands on whatever lies under it.
inline constexpr const char* kApi = CLAP_WINDOW_API_WIN32;

// A top-level window of the test's own, the editor's parent; input is posted
// to the editor's window as the system would send it.
class HostWindow {
public:
  HostWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestTestHostWindow";
    // A second HostWindow in the process registers the same name again; that call fails, and the
    // window is created from the first registration.
    RegisterClassExW(&wc);
    mHwnd = CreateWindowExW(0, L"KestTestHostWindow", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 1800, 1200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  // Takes the child windows with it, an editor's included, and works only on the thread that
  // created the window.
  ~HostWindow() { DestroyWindow(mHwnd); }
  bool Valid() const { return mHwnd != nullptr; }
  void Fill(clap_window& w) const {
    w.api = kApi;
    w.win32 = mHwnd;
  }
  // Direct children only, topmost first; the X11 version lists them bottom first.
  std::vector<HWND> Children() const {
    std::vector<HWND> out;
    for (HWND c = GetWindow(mHwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      out.push_back(c);
    return out;
  }
  // Runs the thread's messages (the editor's timer and paint) for a while.
  void Pump(const TestHost&, const clap_plugin*, int rounds = 6) const {
    for (int i = 0; i < rounds; ++i) {
      MSG msg;
      // The null window takes in every window of this thread and its thread timers. Each round
      // empties the queue, then sleeps so that timers can fall due: 6 rounds last at least 120 ms.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static void Size(HWND w, int& width, int& height) {
    RECT r;
    GetClientRect(w, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  static void Press(HWND w, int x, int y) {
    // Posted, so nothing happens until the queue is pumped. The point is in client coordinates,
    // and the real cursor stays where it is.
    PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  }
  static void Drag(HWND w, int x, int y) {
    PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
  }
  static void Release(HWND w, int x, int y) { PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  // Away from every editor: no control is hovered.
  static void PointerAway() { SetCursorPos(1900, 1150); }
  static void DoubleClick(HWND w, int x, int y) {
    // The system turns a second press into WM_LBUTTONDBLCLK only for real input, so the whole
    // sequence is spelled out here.
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // The window's pixels as the screen shows them, RGB.
  static std::vector<std::uint8_t> Pixels(HWND w, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<size_t>(width) * height * 3);
    HDC dc = GetDC(w);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row as in the X11 version.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes a pixel the rows need no padding, which lets the loop below index pixels as one
    // run.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may batch the blit; it must be finished before the bits are read directly.
    GdiFlush();
    const auto* p = static_cast<const std::uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      // The bitmap stores blue, green, red and an unused byte, so red comes from offset 2.
      out[i * 3 + 0] = p[i * 4 + 2];
      out[i * 3 + 1] = p[i * 4 + 1];
      out[i * 3 + 2] = p[i * 4 + 0];
    }
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(w, dc);
    return out;
  }
  using Native = HWND;
  Native Handle() const { return mHwnd; }
  void Resize(int width, int height) const {
    // Sets the outer size, caption and borders included, so the client area ends up smaller than
    // asked.
    SetWindowPos(mHwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  static void ScreenSize(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }

private:
  HWND mHwnd = nullptr;
};
#else
inline constexpr const char* kApi = CLAP_WINDOW_API_X11;

// The X11 counterpart. The static calls use the shared connection too, so a HostWindow must have
// been constructed successfully before any of them.
class HostWindow {
public:
  HostWindow() {
    // One connection for the whole run: when its last client leaves, an X
    // server resets and refuses connections for a moment.
    if (!sDisplay)
      sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay)
      return;
    const int screen = DefaultScreen(sDisplay);
    mWindow = XCreateSimpleWindow(sDisplay, RootWindow(sDisplay, screen), 0, 0, 1800, 1200, 0, 0,
                                  WhitePixel(sDisplay, screen));
    XMapWindow(sDisplay, mWindow);
    // Waits until the server has created the window, so that its id can be used from another
    // connection.
    XSync(sDisplay, False);
  }
  ~HostWindow() {
    if (sDisplay) {
      XDestroyWindow(sDisplay, mWindow);
      XSync(sDisplay, False);
    }
  }
  bool Valid() const { return sDisplay != nullptr; }
  void Fill(clap_window& w) const {
    w.api = kApi;
    w.x11 = mWindow;
  }
  std::vector<::Window> Children() const {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(sDisplay, mWindow, &root, &up, &children, &n)) {
      // Without children the list is null and the count 0, which gives an empty vector.
      out.assign(children, children + n);
      if (children)
        XFree(children);
    }
    return out;
  }
  // The host's side of the loop: its timers and readable descriptors.
  void Pump(const TestHost& host, const clap_plugin* p, int rounds = 4) const {
    for (int i = 0; i < rounds; ++i) {
      // Input faked here is handled by the server first; the sleep then gives its events time to
      // reach the plug-in before FireReadableFds() runs.
      XSync(sDisplay, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      host.FireReadableFds(p);
      host.FireTimers(p);
    }
  }
  static void Size(::Window w, int& width, int& height) {
    XWindowAttributes a;
    XGetWindowAttributes(sDisplay, w, &a);
    width = a.width;
    height = a.height;
  }
  static void MoveTo(::Window w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    // Faked motion takes screen coordinates: for a window at (100, 50), the point (10, 20) becomes
    // (110, 70).
    XTranslateCoordinates(sDisplay, w, DefaultRootWindow(sDisplay), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), rx, ry, 0);
    XSync(sDisplay, False);
  }
  static void Button(bool press) {
    // A faked button has no position of its own and goes to where the pointer is, so MoveTo() must
    // come first.
    XTestFakeButtonEvent(sDisplay, 1, press ? True : False, 0);
    XSync(sDisplay, False);
  }
  static void Press(::Window w, int x, int y) {
    MoveTo(w, x, y);
    Button(true);
  }
  static void Drag(::Window w, int x, int y) { MoveTo(w, x, y); }
  // The point is ignored: the button comes up where the last move left the pointer, so Drag()
  // there first.
  static void Release(::Window, int, int) { Button(false); }
  // Away from every editor: no control is hovered.
  static void PointerAway() {
    XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), 1900, 1190, 0);
    XSync(sDisplay, False);
  }
  // A key pressed and released, where the pointer is.
  static void Type(KeySym sym) {
    // No modifier is pressed with it, so a symbol that needs Shift arrives as the key's unshifted
    // one.
    const KeyCode code = XKeysymToKeycode(sDisplay, sym);
    XTestFakeKeyEvent(sDisplay, code, True, 0);
    XTestFakeKeyEvent(sDisplay, code, False, 0);
    XSync(sDisplay, False);
  }
  // The host's window takes the key presses that reach it; KeyPresses()
  // counts and removes those that arrived.
  void SelectKeys() const {
    // Key presses travel up from a child window that has not selected them; a child that has keeps
    // them from arriving here unless it passes them on.
    XSelectInput(sDisplay, mWindow, KeyPressMask);
    XSync(sDisplay, False);
  }
  int KeyPresses() const {
    // Brings in what the server has already sent; True instead of False would throw those events
    // away before they are counted.
    XSync(sDisplay, False);
    int n = 0;
    XEvent event;
    while (XCheckWindowEvent(sDisplay, mWindow, KeyPressMask, &event))
      ++n;
    return n;
  }
  static void DoubleClick(::Window w, int x, int y) {
    MoveTo(w, x, y);
    // X has no double-click event, so the receiver judges by time; the two clicks follow each
    // other without a pause.
    for (int i = 0; i < 2; ++i) {
      Button(true);
      Button(false);
    }
  }
  static std::vector<std::uint8_t> Pixels(::Window w, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<size_t>(width) * height * 3);
    XImage* image = XGetImage(sDisplay, w, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
      return {};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long px = XGetPixel(image, x, y);
        std::uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 3];
        // Relies on 8 bits a channel with red highest: 0x336699 gives 0x33, 0x66, 0x99.
        o[0] = static_cast<std::uint8_t>(px >> 16);
        o[1] = static_cast<std::uint8_t>(px >> 8);
        o[2] = static_cast<std::uint8_t>(px);
      }
    XDestroyImage(image);
    return out;
  }
  using Native = ::Window;
  Native Handle() const { return mWindow; }
  void Resize(int width, int height) const {
    XResizeWindow(sDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(sDisplay, False);
  }
  static void ScreenSize(int& width, int& height) {
    width = DisplayWidth(sDisplay, DefaultScreen(sDisplay));
    height = DisplayHeight(sDisplay, DefaultScreen(sDisplay));
  }
  static Display* XDisplay() { return sDisplay; }

private:
  // Null until a constructor has opened it. Nothing here closes it, so it outlives each
  // HostWindow.
  static inline Display* sDisplay = nullptr;
  ::Window mWindow = 0;
};
#endif

} // namespace kest::test
