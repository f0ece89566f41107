#pragma once

#include <cstdint>
#include <vector>

#include "framework/platform/child_window.h"
#include "framework/platform/x11/x11_error_trap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace iplug::platform {

// The pixels a window blits: an image of the window's size in its byte
// order (BGRX), in a shared memory segment where the server offers that and
// can attach it (a local connection), else in our memory, sent with each
// blit. Main thread, on the window's own connection.
class FrameImage {
public:
  FrameImage(Display* display, ConnectionErrors& errors) : mDisplay(display), mErrors(errors) {}
  FrameImage(const FrameImage&) = delete;
  FrameImage& operator=(const FrameImage&) = delete;

  // Where the blits go, and whether to try shared memory.
  void Use(Visual* visual, int depth, ::Window window, GC gc, bool tryShared);
  // An image of this size, all black; the old one is let go.
  void Allocate(int width, int height);
  // Lets the image go, the server first: before the connection closes.
  void Release();
  // Whether the image lies in memory the server reads itself.
  bool Shared() const { return mSharedAttached; }

  // A narrow area's rows in the image, a stride apart and mostly out of the
  // cache since the last frame: asked for all at once, so that their misses
  // overlap rather than come one by one as the conversion reaches them.
  void PrefetchRows(const PixelRect& r) const;
  // The frame's pixels of `r` into the image, waiting first for the server
  // to be done with a shared blit still reading them. Plain stores: on the
  // machines measured, stores that bypass the cache cost more than the
  // lines they spare fetching.
  void Convert(const FrameView& frame, PixelRect r);
  // Sends `r` to the window: through shared memory when `shared` (and
  // attached), else through the connection. Of a frame's shared blits, the
  // `last` asks for the completion event that lets the pixels change again.
  void Blit(PixelRect r, bool shared = true, bool last = true);

private:
  bool AttachShared(unsigned w, unsigned h);

  Display* mDisplay;
  ConnectionErrors& mErrors;
  Visual* mVisual = nullptr;
  int mDepth = 24;
  ::Window mWindow = 0;
  GC mGC = nullptr;
  int mWidth = 0, mHeight = 0;
  XImage* mImage = nullptr;
  std::uint8_t* mBits = nullptr;     // the image's BGRX pixels, the window's size
  std::vector<std::uint8_t> mPixels; // where they live without shared memory
  bool mUseShared = false;
  XShmSegmentInfo mShared{};
  bool mSharedAttached = false;
  unsigned long mSharedBlitRequest = 0; // the request number of the last shared blit
};

} // namespace iplug::platform
