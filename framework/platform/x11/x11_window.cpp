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
#include "framework/platform/x11/x11_frame_image.h"
#include "framework/platform/x11/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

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

class X11Window final : public ChildWindow {
public:
  X11Window(Display* display, WindowClient& client)
      : mDisplay(display), mErrors(display), mClient(client), mImage(display, mErrors) {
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
    mImage.Release();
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
    mImage.Use(mVisual, mDepth, mWindow, mGC,
               XShmQueryExtension(mDisplay) && !(shm && std::strcmp(shm, "0") == 0));
    mImage.Allocate(mWidth, mHeight);
    mImage.Convert(frame, PixelRect{0, 0, mWidth, mHeight});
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
    mImage.Allocate(mWidth, mHeight);
    mImage.Convert(frame, PixelRect{0, 0, mWidth, mHeight});
    mImage.Blit(PixelRect{0, 0, mWidth, mHeight});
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
        mImage.PrefetchRows(r);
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
      const bool shared = mImage.Shared() && bytes > kPlainBlitBytes;
      for (const PixelRect& r : mUpdated)
        mImage.Convert(frame, r);
      if (WindowGone()) // a sync above met the news
        return;
      // One completion a frame: the server carries the blits out in order.
      for (std::size_t i = 0; i < mUpdated.size(); ++i)
        mImage.Blit(mUpdated[i], shared, i + 1 == mUpdated.size());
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

  Display* mDisplay;
  ConnectionErrors mErrors; // outlives the connection: closing it may meet errors
  WindowClient& mClient;
  ::Window mWindow = 0;
  Visual* mVisual = nullptr;
  int mDepth = 24;
  GC mGC = nullptr;
  Cursor mBlankCursor = 0;
  FrameImage mImage; // released before the connection closes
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
