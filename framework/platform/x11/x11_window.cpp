#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Before Xlib, whose macros (None, Window) would clash with its names.
#include "framework/platform/child_window.h"
#include "framework/platform/pointer_input.h"
#include "framework/platform/x11/x11_error_trap.h"
#include "framework/platform/x11/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace iplug::platform {

namespace {

// Keys are not among them: they belong to the host (its transport keys, its
// shortcuts) unless the client's text entry is open, and an event the window
// does not select goes on to the host's window.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | StructureNotifyMask |
                            VisibilityChangeMask;

// Updates up to this many bytes a frame go through the connection, larger
// ones through shared memory. The connection's copy of a few columns costs
// less than the server's answer to a shared blit (an event that wakes the
// host), and stays well within the socket's buffer, so that the sending
// never waits for the server.
constexpr std::size_t kPlainBlitBytes = 64 * 1024;

// A second press within this time and distance is a double-click.
constexpr double kDoubleClickSeconds = 0.4;
constexpr int kDoubleClickPixels = 4;

constexpr ModBits kModBits{Button1Mask, Button3Mask, ShiftMask, ControlMask, Mod1Mask};

// The conversion of a wide row into the image, whose next reader is the
// server and not us: the stores bypass the cache, so that none of the
// image's lines is first read from memory only to be overwritten, and the
// frame's lines stay cached.
void RgbaToBgraStreaming(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
#if defined(__SSE2__)
  const int head = std::min(
      pixels, static_cast<int>((16 - (reinterpret_cast<std::uintptr_t>(dst) & 15)) & 15) / 4);
  RgbaToBgra(src, dst, head);
  src += 4 * head;
  dst += 4 * head;
  pixels -= head;
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  int i = 0;
  for (; i + 4 <= pixels; i += 4, src += 16, dst += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i swapped = _mm_or_si128(_mm_and_si128(w, keep),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 16), low),
                                                      _mm_slli_epi32(_mm_and_si128(w, low), 16)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), swapped);
  }
  RgbaToBgra(src, dst, pixels - i);
#else
  RgbaToBgra(src, dst, pixels);
#endif
}

class X11Window final : public ChildWindow {
public:
  X11Window(Display* display, WindowClient& client)
      : mDisplay(display), mErrors(display), mClient(client) {
    // When the server goes away, Xlib's exit handler would end the host's
    // process. This connection is ours alone: its loss only marks the window
    // lost, and every later call on the connection returns at once.
    XSetIOErrorExitHandler(mDisplay, &X11Window::OnConnectionLost, this);
  }

  ~X11Window() override {
    // Errors (a window the host destroyed unnoticed) go to mErrors, which
    // outlives the connection.
    // On a lost connection the calls return at once; the image's memory is
    // let go all the same.
    LossTrap trap(mDisplay); // releasing and closing sync
    ReleaseImage();
    if (mGC)
      XFreeGC(mDisplay, mGC);
    if (mWindow && !WindowGone())
      XDestroyWindow(mDisplay, mWindow);
    if (mBlankCursor)
      XFreeCursor(mDisplay, mBlankCursor);
    XCloseDisplay(mDisplay);
  }

  bool Open(::Window parent) {
    LossTrap trap(mDisplay);
    const unsigned long first = NextRequest(mDisplay);
    XWindowAttributes parentAttributes;
    if (!XGetWindowAttributes(mDisplay, parent, &parentAttributes) || mLost)
      return false;
    const int screen = XScreenNumberOfScreen(parentAttributes.screen);
    Visual* visual = DefaultVisual(mDisplay, screen);
    const int depth = DefaultDepth(mDisplay, screen);
    // The blits write 32-bit pixels with red, green and blue in the usual
    // byte places; other visuals are not served.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
      return false;
    mVisual = visual;
    mDepth = depth;

    const FrameView frame = mClient.Frame();
    mWidth = std::max(1, frame.width);
    mHeight = std::max(1, frame.height);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.background_pixmap = None; // no flash of a background before the first blit
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormap(mDisplay, screen);
    attributes.event_mask = kEventMask;
    mWindow = XCreateWindow(mDisplay, parent, 0, 0, static_cast<unsigned>(mWidth),
                            static_cast<unsigned>(mHeight), 0, mDepth, InputOutput, mVisual,
                            CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    if (mErrors.FailedSince(first)) {
      mWindow = 0;
      return false;
    }
    mErrors.Watch(mWindow);
    // Slides report what their source lacked until the window is known to
    // be wholly visible (VisibilityNotify).
    XGCValues gcValues;
    std::memset(&gcValues, 0, sizeof gcValues);
    gcValues.graphics_exposures = True;
    mGC = XCreateGC(mDisplay, mWindow, GCGraphicsExposures, &gcValues);

    char empty[1] = {0};
    Pixmap bitmap = XCreateBitmapFromData(mDisplay, mWindow, empty, 1, 1);
    XColor black;
    std::memset(&black, 0, sizeof black);
    mBlankCursor = XCreatePixmapCursor(mDisplay, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(mDisplay, bitmap);

    XMapWindow(mDisplay, mWindow);
    // The server keeps what the window shows while it is visible and slides
    // it; what it loses comes back as exposures, redrawn.
    mClient.LeaveSlidesToScreen();
    const char* shm = std::getenv("KEST_X11_SHM");
    mUseShared = XShmQueryExtension(mDisplay) && !(shm && std::strcmp(shm, "0") == 0);
    Reallocate(frame);
    ConvertAll(frame);
    return !mErrors.FailedSince(first) && !mLost;
  }

  void FollowFrameSize() override {
    const FrameView frame = mClient.Frame();
    if (mLost || WindowGone() || (frame.width == mWidth && frame.height == mHeight))
      return;
    LossTrap trap(mDisplay);
    mWidth = std::max(1, frame.width);
    mHeight = std::max(1, frame.height);
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
    Reallocate(frame);
    ConvertAll(frame);
    Blit(PixelRect{0, 0, mWidth, mHeight});
    // The host sees the new size once this returns (a resize is rare: the
    // round trip costs nothing per frame).
    XSync(mDisplay, False);
  }

  // Neither waits for the server: the errors of what they send reach
  // mErrors whenever they come back.
  void HandleEvents() override {
    if (mLost)
      return;
    LossTrap trap(mDisplay);
    HandlePending();
    if (mLost || WindowGone())
      return;
    UpdatePointerAndFocus();
    XFlush(mDisplay);
  }

  void Pump() override {
    if (mLost)
      return;
    LossTrap trap(mDisplay);
    HandlePending();
    if (mLost || WindowGone())
      return;
    mUpdated.clear();
    mScrolls.clear();
    // Lost areas are redrawn, wherever the slides carried out after the
    // loss took what the server showed there.
    for (const Exposure& e : mExposed)
      mClient.MarkLost(CarriedBySlides(e));
    mExposed.clear();
    mClient.DrawFrame(mUpdated);
    mClient.FrameScrolls(mScrolls);
    const FrameView frame = mClient.Frame();
    if (frame.width != mWidth || frame.height != mHeight) {
      FollowFrameSize();
    } else {
      for (const PixelRect& r : mUpdated)
        PrefetchRows(r);
      // The server slides what the window shows.
      for (const PixelScroll& s : mScrolls) {
        const PixelRect& r = s.rect;
        mCopies.push_back({NextRequest(mDisplay), s, mUnobscured});
        XCopyArea(mDisplay, mWindow, mWindow, mGC, r.left + s.dx, r.top,
                  static_cast<unsigned>(r.right - r.left - s.dx),
                  static_cast<unsigned>(r.bottom - r.top), r.left, r.top);
      }
      // All conversions before any shared blit: the pixels may change
      // only while the server is not reading them.
      std::size_t bytes = 0;
      for (const PixelRect& r : mUpdated)
        bytes += static_cast<std::size_t>(std::max(0, r.right - r.left)) *
                 static_cast<std::size_t>(std::max(0, r.bottom - r.top)) * 4;
      const bool shared = mSharedAttached && bytes > kPlainBlitBytes;
      for (const PixelRect& r : mUpdated)
        Convert(frame, r, shared);
      if (WindowGone()) // a sync above met the news
        return;
      for (const PixelRect& r : mUpdated)
        Blit(r, shared);
    }
    ForgetSettledCopies();
    UpdatePointerAndFocus();
    XFlush(mDisplay);
  }

  int EventFd() const override { return ConnectionNumber(mDisplay); }
  // None once the host's window took ours with it.
  std::uintptr_t Native() const override {
    return WindowGone() ? 0 : static_cast<std::uintptr_t>(mWindow);
  }
  bool IsLost() const override { return mLost; }

private:
  // An area the server lost, with the last of our requests it had carried
  // out then.
  struct Exposure {
    PixelRect rect;
    unsigned long serial = 0;
  };
  // A slide sent, with its request number, and whether it was sent
  // without exposures (the window was wholly visible).
  struct Copy {
    unsigned long request = 0;
    PixelScroll scroll;
    bool unreported = false;
  };

  // The host destroyed its window, and ours with it, before closing the
  // editor: nothing more is drawn or sent; events are still read, so that
  // the connection does not stay readable.
  bool WindowGone() const { return mErrors.WatchedGone() || mDestroyed; }

  static void OnConnectionLost(Display*, void* window) {
    static_cast<X11Window*>(window)->mLost = true;
  }

  void HandlePending() {
    mClient.SetTime(PointerClock());
    while (XPending(mDisplay) > 0) {
      XEvent event;
      XNextEvent(mDisplay, &event);
      Handle(event);
    }
    // Every event of requests up to here is handled; later ones may still
    // wait in the queue (a sync reads them).
    mHandledUpTo = LastKnownRequestProcessed(mDisplay);
  }

  void Handle(XEvent& event) {
    // A slide whose source the server did not have (hidden or outside the
    // screen): shown at the next frame too. Its drawable is not in `window`.
    if (event.type == GraphicsExpose) {
      const XGraphicsExposeEvent& e = event.xgraphicsexpose;
      if (e.drawable == mWindow)
        mExposed.push_back({PixelRect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial});
      return;
    }
    if (event.xany.window != mWindow)
      return;
    switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == mWindow)
        mDestroyed = true;
      break;
    case VisibilityNotify:
      SeeVisibility(event.xvisibility);
      break;
    case Expose: {
      // Shown at the next frame.
      const XExposeEvent& e = event.xexpose;
      mExposed.push_back({PixelRect{e.x, e.y, e.x + e.width, e.y + e.height}, e.serial});
      break;
    }
    case ButtonPress: {
      const XButtonEvent& e = event.xbutton;
      WindowMods mods = ModsFromBits(e.state, kModBits);
      const auto x = static_cast<float>(e.x), y = static_cast<float>(e.y);
      if (e.button == 4 || e.button == 5) {
        mClient.OnMouseWheel(x, y, mods, e.button == 4 ? 1.f : -1.f);
        break;
      }
      if (e.button != 1 && e.button != 3)
        break;
      mods.left = mods.left || e.button == 1;
      mods.right = mods.right || e.button == 3;
      if (mClicks.Press(e.button == 1, PointerClock(), e.x, e.y))
        mClient.OnMouseDblClick(x, y, mods);
      else
        mClient.OnMouseDown(x, y, mods);
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (e.button != 1 && e.button != 3)
        break;
      // The state still holds the button being released; the release is of it.
      mClient.OnMouseUp(static_cast<float>(e.x), static_cast<float>(e.y),
                        ReleaseMods(ModsFromBits(e.state, kModBits), e.button == 1));
      break;
    }
    case MotionNotify: {
      const XMotionEvent& e = event.xmotion;
      mClient.OnMouseMove(static_cast<float>(e.x), static_cast<float>(e.y),
                          ModsFromBits(e.state, kModBits));
      break;
    }
    case EnterNotify:
      break;
    case LeaveNotify:
      // During a drag the pointer is ours until the release; leaving then
      // is not the end of hovering.
      if (!(event.xcrossing.state & (Button1Mask | Button3Mask)))
        mClient.OnMouseOut();
      break;
    case KeyPress: {
      if (!mClient.WantsKeyboard())
        break;
      char text[16];
      KeySym sym = NoSymbol;
      const int length = XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
      const WindowKey key = KeyFromSym(sym);
      if (key != WindowKey::Other)
        mClient.OnKeyDown(key);
      else if (length > 0)
        mClient.OnTextInput(Latin1ToUtf8(text, length));
      break;
    }
    default:
      break;
    }
  }

  // A lost area grown by every slide the server carried out after the loss
  // (the slides with a later request than the last one it had done then):
  // each carried what the server showed there, lost pixels too, to the left.
  // The bounds of the area and where it went (slides are sideways); a slide
  // moves a few pixels, so they are hardly larger.
  PixelRect CarriedBySlides(const Exposure& e) const {
    PixelRect a = e.rect;
    for (const Copy& c : mCopies) {
      const PixelRect& r = c.scroll.rect;
      if (c.request <= e.serial || a.right <= r.left + c.scroll.dx || a.left >= r.right ||
          a.bottom <= r.top || a.top >= r.bottom)
        continue;
      a.left = std::min(a.left, std::max(r.left, a.left - c.scroll.dx));
    }
    return a;
  }

  // A loss reported later happened after every request the server had
  // reported done when the events were last all handled; slides up to those
  // cannot have carried it.
  void ForgetSettledCopies() {
    const unsigned long done = mHandledUpTo;
    std::erase_if(mCopies, [done](const Copy& c) { return c.request <= done; });
  }

  // Slides need not report their source's losses while the whole window is
  // visible (not covered, nor clipped by an ancestor or the screen): then
  // every source pixel is there, and the server's NoExpose answers to each
  // slide are spared. A slide sent so, but carried out after the window
  // stopped being wholly visible, may have lacked pixels unreported: its
  // area is redrawn.
  void SeeVisibility(const XVisibilityEvent& e) {
    const bool unobscured = e.state == VisibilityUnobscured;
    if (!unobscured)
      for (const Copy& c : mCopies)
        if (c.unreported && c.request > e.serial)
          mExposed.push_back({c.scroll.rect, c.request});
    if (unobscured != mUnobscured) {
      mUnobscured = unobscured;
      XSetGraphicsExposures(mDisplay, mGC, unobscured ? False : True);
    }
  }

  void UpdatePointerAndFocus() {
    const bool hide = mClient.IsPointerHidden();
    if (hide != mPointerHidden) {
      if (hide)
        XDefineCursor(mDisplay, mWindow, mBlankCursor);
      else
        XUndefineCursor(mDisplay, mWindow);
      mPointerHidden = hide;
    }
    // The keyboard is ours while a text entry is open; then the focus goes
    // back where it was, if it is still ours to give.
    const bool keyboard = mClient.WantsKeyboard();
    if (keyboard == mHasFocus)
      return;
    XSelectInput(mDisplay, mWindow, kEventMask | (keyboard ? KeyPressMask : 0));
    if (keyboard) {
      XGetInputFocus(mDisplay, &mFocusBefore, &mFocusRevertBefore);
      XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    } else {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(mDisplay, &focus, &revert);
      if (focus == mWindow) // a window that went meanwhile fails harmlessly (mErrors)
        XSetInputFocus(mDisplay, mFocusBefore, mFocusRevertBefore, CurrentTime);
    }
    mHasFocus = keyboard;
    // Keys typed from now on go where the focus is set (rare: the round trip
    // costs nothing per frame).
    XSync(mDisplay, False);
  }

  // The image the blits send: in a shared memory segment where the server
  // offers that and can attach it (a local connection), else in our memory,
  // sent with each blit.
  void Reallocate(const FrameView&) {
    ReleaseImage();
    const auto w = static_cast<unsigned>(mWidth), h = static_cast<unsigned>(mHeight);
    if (mUseShared && AttachShared(w, h))
      return;
    std::vector<std::uint8_t>(static_cast<size_t>(w) * h * 4, 0).swap(mPixels);
    mBits = mPixels.data();
    mImage = XCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                          reinterpret_cast<char*>(mBits), w, h, 32, mWidth * 4);
  }

  bool AttachShared(unsigned w, unsigned h) {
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

  void ReleaseImage() {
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

  // A narrow area's rows in the image, a stride apart and mostly out of
  // the cache since the last frame: asked for all at once, so that their
  // misses overlap rather than come one by one as the conversion reaches
  // them.
  void PrefetchRows(const PixelRect& r) const {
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

  void ConvertAll(const FrameView& frame) { Convert(frame, PixelRect{0, 0, mWidth, mHeight}); }

  // `streamed`: the server reads the pixels from the shared image, not Xlib
  // from our cache, so wide rows bypass it.
  void Convert(const FrameView& frame, PixelRect r, bool streamed = true) {
    if (!mBits)
      return;
    // The server reads a shared image when it carries out the blit: the
    // pixels may change only after it has.
    if (mSharedAttached && LastKnownRequestProcessed(mDisplay) < mSharedBlitRequest)
      XSync(mDisplay, False);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min({r.right, mWidth, frame.width});
    r.bottom = std::min({r.bottom, mHeight, frame.height});
    constexpr int kStreamedWidth = 64; // narrower rows' lines are few and prefetched
    streamed = streamed && mSharedAttached && r.right - r.left >= kStreamedWidth;
    for (int y = r.top; y < r.bottom; ++y) {
      const std::uint8_t* src =
          frame.rgba + static_cast<size_t>(y) * frame.stride + static_cast<size_t>(r.left) * 4;
      std::uint8_t* dst =
          mBits +
          (static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(r.left)) * 4;
      if (streamed)
        RgbaToBgraStreaming(src, dst, r.right - r.left);
      else
        RgbaToBgra(src, dst, r.right - r.left);
    }
#if defined(__SSE2__)
    if (streamed)
      _mm_sfence(); // the streamed stores are all done before the blit is sent
#endif
  }

  // Through shared memory when `shared` (and attached), else through the
  // connection.
  void Blit(PixelRect r, bool shared = true) {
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
      // may change again.
      XShmPutImage(mDisplay, mWindow, mGC, mImage, r.left, r.top, r.left, r.top, w, h, True);
    } else {
      XPutImage(mDisplay, mWindow, mGC, mImage, r.left, r.top, r.left, r.top, w, h);
    }
  }

  Display* mDisplay;
  ConnectionErrors mErrors; // outlives the connection: closing it may meet errors
  WindowClient& mClient;
  ::Window mWindow = 0;
  Visual* mVisual = nullptr;
  int mDepth = 24;
  GC mGC = nullptr;
  XImage* mImage = nullptr;
  Cursor mBlankCursor = 0;
  std::uint8_t* mBits = nullptr;     // the image's BGRX pixels, the window's size
  std::vector<std::uint8_t> mPixels; // where they live without shared memory
  bool mUseShared = false;
  XShmSegmentInfo mShared{};
  bool mSharedAttached = false;
  unsigned long mSharedBlitRequest = 0; // the request number of the last shared blit
  int mWidth = 0, mHeight = 0;
  std::vector<PixelRect> mUpdated;
  std::vector<PixelScroll> mScrolls;
  std::vector<Exposure> mExposed; // lost on screen, shown at the next frame
  std::vector<Copy> mCopies;      // slides sent that a loss not yet reported may have preceded
  ClickTracker mClicks{kDoubleClickSeconds, kDoubleClickPixels};
  bool mPointerHidden = false;
  bool mHasFocus = false;
  ::Window mFocusBefore = PointerRoot;
  int mFocusRevertBefore = RevertToPointerRoot;
  bool mLost = false;
  bool mDestroyed = false;        // DestroyNotify of our window came
  bool mUnobscured = false;       // as the last VisibilityNotify said
  unsigned long mHandledUpTo = 0; // the last request whose events are all handled
};

} // namespace

const char* ChildWindow::Api() {
  return "x11";
}

std::unique_ptr<ChildWindow> ChildWindow::Create(std::uintptr_t parent, WindowClient& client) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  auto window = std::make_unique<X11Window>(display, client);
  if (!window->Open(static_cast<::Window>(parent)))
    return nullptr;
  window->Pump();
  return window;
}

float ChildWindow::ScreenScaleOf(std::uintptr_t) {
  // The desktop's own setting (Xft.dpi); X servers report a physical size
  // too rough to scale by.
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return 1.f;
  float scale = 1.f;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value;
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double dpi = std::strtod(value.addr, nullptr);
        const double whole = std::trunc(dpi / 96.0);
        if (whole >= 1.0 && whole < 16.0)
          scale = static_cast<float>(whole);
      }
      XrmDestroyDatabase(db);
    }
  }
  XCloseDisplay(display);
  return scale;
}

} // namespace iplug::platform
