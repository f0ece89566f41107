#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace iplug::platform {

// Buttons and modifier keys held during a mouse event.
struct WindowMods {
  bool left = false;
  bool right = false;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Keys a client may take while it wants the keyboard; printable characters
// arrive as text.
enum class WindowKey { Other, Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab };

// A rectangle of device pixels: left and top inclusive, right and bottom
// exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Pixels that slid sideways in the client's frame: the content of the
// rectangle moved `dx` whole pixels to the left.
struct PixelScroll {
  PixelRect rect;
  int dx = 0;
};

// A frame the client lends the window: premultiplied RGBA, rows of `stride`
// bytes. Valid until the client's next frame or event.
struct FrameView {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

// The frame's pixels of `r`, cut to the frame and to a `width` x `height`
// BGRA image of tightly packed rows, into that image (pixel_conversion.cpp).
void ConvertFrameToBgra(const FrameView& frame, PixelRect r, std::uint8_t* bgra, int width,
                        int height);

// What a window shows and feeds: the editor behind it. Events come in device
// pixels of the window, y downward; the client converts them to its own units.
// Everything runs on the thread that owns the window.
class WindowClient {
public:
  virtual ~WindowClient() = default;

  virtual void OnMouseDown(float x, float y, const WindowMods& mods) = 0;
  virtual void OnMouseUp(float x, float y, const WindowMods& mods) = 0;
  virtual void OnMouseMove(float x, float y, const WindowMods& mods) = 0;
  // A second press of the left button close to the first in place and time;
  // it replaces that press's OnMouseDown.
  virtual void OnMouseDblClick(float x, float y, const WindowMods& mods) = 0;
  // Notches, positive away from the user; fractions from fine-grained wheels.
  virtual void OnMouseWheel(float x, float y, const WindowMods& mods, float notches) = 0;
  virtual void OnMouseOut() = 0;
  // Keys and text; false when the client did not take them.
  virtual bool OnKeyDown(WindowKey key) = 0;
  virtual bool OnTextInput(std::string_view utf8) = 0;
  // Whether the client wants the keyboard now (a text entry is open).
  virtual bool WantsKeyboard() const = 0;
  // Whether the window should hide the pointer now (a slider drag).
  virtual bool IsPointerHidden() const = 0;

  // The window's clock, in seconds, before events and frames.
  virtual void SetTime(double seconds) = 0;
  // Redraws whatever changed; appends the changed rectangles and returns
  // whether there were any. Cheap when nothing changed.
  virtual bool DrawFrame(std::vector<PixelRect>& updated) = 0;
  // The slides that the last DrawFrame made up, in order. A window whose
  // screen shows the previous frame repeats them before it blits the
  // updated rectangles; one that cannot blits their rectangles instead.
  virtual void FrameScrolls(std::vector<PixelScroll>& scrolls) const = 0;
  // The whole current frame. Its size is the size the window should have.
  virtual FrameView Frame() const = 0;
  // A window whose screen keeps what it shows says so once: the client may
  // then leave the slid parts of its frame stale (the window never reads
  // them) and the window reports what its screen loses with MarkLost, which
  // the next DrawFrame redraws and reports updated. Otherwise the frame
  // holds the whole picture at all times.
  virtual void LeaveSlidesToScreen() {}
  // A rectangle the screen lost before the slides of the next DrawFrame.
  virtual void MarkLost(const PixelRect&) {}
};

// A child window of a host's window that shows a client's frames and feeds
// it the window system's events. Main thread only; the client must outlive
// the window.
class ChildWindow {
public:
  virtual ~ChildWindow() = default;

  // Opens a child of `parent` (an HWND on Windows, an X window id on Linux)
  // as large as the client's frame, and draws the first frame. Null when the
  // window system refuses.
  static std::unique_ptr<ChildWindow> Create(std::uintptr_t parent, WindowClient& client);

  // The window-system api this build supports ("win32" or "x11").
  static const char* Api();

  // The screen scale of a parent window: dots per inch over 96, truncated;
  // 1 when the system cannot tell or reports fewer than 96 dots per inch.
  // A parent of 0 asks for the desktop's (Win32: the system's).
  static float ScreenScaleOf(std::uintptr_t parent);

  // Takes the client's frame size now (the window also follows it by itself
  // at the next frame).
  virtual void FollowFrameSize() = 0;

  // Where the window system needs the caller's help (X11): Pump handles
  // pending events and shows a frame (the redraw timer), HandleEvents only
  // handles events (the connection's file descriptor became readable). Win32
  // windows run from their own timer and do nothing here.
  virtual void Pump() {}
  virtual void HandleEvents() {}
  // A file descriptor that becomes readable when events are pending; -1 when
  // the window has none.
  virtual int EventFd() const { return -1; }
  // Whether the window system's connection is gone (the X server ended):
  // the window then shows and does nothing, and only waits to be destroyed.
  virtual bool IsLost() const { return false; }
  // Whether a frame the window drew by itself (Win32's own timer) failed for
  // lack of memory: the window then shows its last frame and waits to be
  // destroyed.
  virtual bool RanOutOfMemory() const { return false; }
  // The screen scale of the parent window as the window last saw it (Win32
  // follows its parent's monitor); 0 where the window system does not say.
  virtual float ParentScreenScale() const { return 0.f; }

  // The native window (HWND or X window id), for tests and hosts.
  virtual std::uintptr_t Native() const = 0;
};

} // namespace iplug::platform
