#include "framework/platform/x11/x11_frame_image.h"

#include <algorithm>
#include <cstring>

#include "framework/platform/pixel_conversion.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace iplug::platform {

void FrameImage::Use(Visual* visual, int depth, ::Window window, GC gc, bool tryShared) {
  mVisual = visual;
  mDepth = depth;
  mWindow = window;
  mGC = gc;
  mUseShared = tryShared;
}

void FrameImage::Allocate(int width, int height) {
  Release();
  mWidth = width;
  mHeight = height;
  const auto w = static_cast<unsigned>(mWidth), h = static_cast<unsigned>(mHeight);
  if (mUseShared && AttachShared(w, h))
    return;
  std::vector<std::uint8_t>(static_cast<size_t>(w) * h * 4, 0).swap(mPixels);
  mBits = mPixels.data();
  mImage = XCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                        reinterpret_cast<char*>(mBits), w, h, 32, mWidth * 4);
}

bool FrameImage::AttachShared(unsigned w, unsigned h) {
  XImage* image = XShmCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap,
                                  nullptr, &mShared, w, h);
  if (!image)
    return false;
  if (image->bytes_per_line != mWidth * 4 || image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return false;
  }
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  mShared.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (mShared.shmid < 0) {
    XDestroyImage(image);
    mShared = {};
    return false;
  }
  void* address = shmat(mShared.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(mShared.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    mShared = {};
    return false;
  }
  mShared.shmaddr = static_cast<char*>(address);
  mShared.readOnly = True;
  image->data = mShared.shmaddr;
  // Once the server holds it (or failed to), the segment is marked for
  // removal: it goes when the last of us and the server lets go, whatever
  // ends the process.
  const unsigned long attach = NextRequest(mDisplay);
  XShmAttach(mDisplay, &mShared);
  mSharedAttached = !mErrors.TakeFailureSince(attach); // the opening goes on without
  shmctl(mShared.shmid, IPC_RMID, nullptr);
  if (!mSharedAttached) {
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(mShared.shmaddr);
    mShared = {};
    mUseShared = false; // a remote server: not again
    return false;
  }
  mImage = image;
  mBits = reinterpret_cast<std::uint8_t*>(mShared.shmaddr);
  std::memset(mBits, 0, bytes);
  return true;
}

void FrameImage::Release() {
  if (mImage) {
    mImage->data = nullptr; // ours, not Xlib's
    XDestroyImage(mImage);
    mImage = nullptr;
  }
  if (mSharedAttached) {
    XShmDetach(mDisplay, &mShared);
    XSync(mDisplay, False); // the server lets go before we do
    mSharedAttached = false;
  }
  if (mShared.shmaddr) {
    shmdt(mShared.shmaddr);
    mShared = {};
  }
  std::vector<std::uint8_t>().swap(mPixels); // a smaller window gives the memory back
  mBits = nullptr;
}

void FrameImage::PrefetchRows(const PixelRect& r) const {
  constexpr int kWidest = 64;
  const int left = std::max(r.left, 0), right = std::min(r.right, mWidth);
  if (!mBits || right <= left || right - left > kWidest)
    return;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, mHeight); ++y) {
    const std::uint8_t* row = mBits + static_cast<size_t>(y) * static_cast<size_t>(mWidth) * 4;
    for (int x = left; x < right; x += 16)
      __builtin_prefetch(row + 4 * x, 1);
    __builtin_prefetch(row + 4 * (right - 1), 1);
  }
}

void FrameImage::Convert(const FrameView& frame, PixelRect r) {
  if (!mBits)
    return;
  // The server reads a shared image when it carries out the blit: the
  // pixels may change only after it has.
  if (mSharedAttached && LastKnownRequestProcessed(mDisplay) < mSharedBlitRequest)
    XSync(mDisplay, False);
  ConvertFrameToBgra(frame, r, mBits, mWidth, mHeight);
}

void FrameImage::Blit(PixelRect r, bool shared, bool last) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, mWidth);
  r.bottom = std::min(r.bottom, mHeight);
  if (!mImage || r.right <= r.left || r.bottom <= r.top)
    return;
  const auto w = static_cast<unsigned>(r.right - r.left),
             h = static_cast<unsigned>(r.bottom - r.top);
  if (mSharedAttached && shared) {
    mSharedBlitRequest = NextRequest(mDisplay);
    // The completion event tells, without a round trip, when the pixels
    // may change again: once the last blit is done, so are the others.
    XShmPutImage(mDisplay, mWindow, mGC, mImage, r.left, r.top, r.left, r.top, w, h,
                 last ? True : False);
  } else {
    XPutImage(mDisplay, mWindow, mGC, mImage, r.left, r.top, r.left, r.top, w, h);
  }
}

} // namespace iplug::platform
