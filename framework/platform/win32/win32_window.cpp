#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "framework/platform/child_window.h"
#include "framework/platform/module_handle.h"
#include "framework/platform/pixel_conversion.h"
#include "framework/platform/pointer_input.h"

namespace iplug::platform {

namespace {

constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawMs = 16;
constexpr int kWheelNotch = WHEEL_DELTA; // 120
// Sent to a child window after its parent's dots per inch changed, under
// per-monitor awareness (Windows 10 1703 on); older headers lack the name.
constexpr UINT kDpiChangedAfterParent = 0x02E3;

HINSTANCE Instance() {
  if (void* module = ModuleHandle())
    return static_cast<HINSTANCE>(module);
  return GetModuleHandleW(nullptr);
}

// One class for every window of this module, registered with the module's
// handle and named after it, so two copies of the module loaded side by side
// never share (or unregister) each other's class.
int gWindowCount = 0;
wchar_t gClassName[64] = {0};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool AcquireClass() {
  if (gWindowCount++ > 0)
    return true;
  std::swprintf(gClassName, sizeof gClassName / sizeof gClassName[0], L"IGraphicsWindow_%p",
                static_cast<void*>(Instance()));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = gClassName;
  if (!RegisterClassExW(&wc)) {
    --gWindowCount;
    return false;
  }
  return true;
}

void ReleaseClass() {
  if (--gWindowCount == 0)
    UnregisterClassW(gClassName, Instance());
}

// Mouse messages carry no bit for Alt; it is read from the keyboard and put
// above the key state's word.
constexpr unsigned long kAltHeld = 0x10000;
constexpr ModBits kModBits{MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, kAltHeld};

WindowMods ModsFrom(WPARAM wParam) {
  const unsigned long alt = GetKeyState(VK_MENU) < 0 ? kAltHeld : 0;
  return ModsFromBits((static_cast<unsigned long>(wParam) & 0xFFFF) | alt, kModBits);
}

WindowKey KeyFrom(WPARAM vk) {
  switch (vk) {
  case VK_BACK:
    return WindowKey::Backspace;
  case VK_DELETE:
    return WindowKey::Delete;
  case VK_LEFT:
    return WindowKey::Left;
  case VK_RIGHT:
    return WindowKey::Right;
  case VK_HOME:
    return WindowKey::Home;
  case VK_END:
    return WindowKey::End;
  case VK_RETURN:
    return WindowKey::Enter;
  case VK_ESCAPE:
    return WindowKey::Escape;
  case VK_TAB:
    return WindowKey::Tab;
  default:
    return WindowKey::Other;
  }
}

std::string Utf16UnitToUtf8(wchar_t c) {
  std::string out;
  const auto u = static_cast<unsigned>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xc0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (u & 0x3f));
  }
  return out;
}

class Win32Window final : public ChildWindow {
public:
  explicit Win32Window(WindowClient& client) : mClient(client) {}

  ~Win32Window() override {
    if (mHwnd) {
      KillTimer(mHwnd, kRedrawTimer);
      SetWindowLongPtrW(mHwnd, GWLP_USERDATA, 0);
      if (GetCapture() == mHwnd)
        ReleaseCapture();
      DestroyWindow(mHwnd);
    }
    if (mHasClass)
      ReleaseClass();
  }

  bool Open(HWND parent) {
    if (!IsWindow(parent))
      return false;
    mHasClass = AcquireClass();
    if (!mHasClass)
      return false;
    const FrameView frame = mClient.Frame();
    Reallocate(std::max(1, frame.width), std::max(1, frame.height));
    Convert(frame, PixelRect{0, 0, mWidth, mHeight});
    mParentScale = ScreenScaleOf(reinterpret_cast<std::uintptr_t>(parent));
    mHwnd = CreateWindowExW(0, gClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                            mWidth, mHeight, parent, nullptr, Instance(), this);
    if (!mHwnd)
      return false;
    SetTimer(mHwnd, kRedrawTimer, kRedrawMs, nullptr);
    return true;
  }

  void FollowFrameSize() override {
    const FrameView frame = mClient.Frame();
    if (frame.width == mWidth && frame.height == mHeight)
      return;
    Reallocate(std::max(1, frame.width), std::max(1, frame.height));
    Convert(frame, PixelRect{0, 0, mWidth, mHeight});
    if (!mHwnd)
      return; // gone with the host's window; a null handle would mean every window
    SetWindowPos(mHwnd, nullptr, 0, 0, mWidth, mHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(mHwnd, nullptr, FALSE);
  }

  std::uintptr_t Native() const override { return reinterpret_cast<std::uintptr_t>(mHwnd); }
  bool RanOutOfMemory() const override { return mOutOfMemory; }
  float ParentScreenScale() const override { return mParentScale; }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto x = static_cast<float>(static_cast<short>(LOWORD(lParam)));
    const auto y = static_cast<float>(static_cast<short>(HIWORD(lParam)));
    switch (message) {
    case WM_TIMER:
      if (wParam == kRedrawTimer && !mOutOfMemory) {
        // Nothing may leave a window procedure by an exception: the frame
        // stops here, and the plug-in closes the window at its next tick.
        try {
          FollowParent();
          Frame();
        } catch (const std::bad_alloc&) {
          mOutOfMemory = true;
        }
      }
      return 0;
    case kDpiChangedAfterParent:
      FollowParent();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(mHwnd, &ps);
      // The paint region clips the blit to what was invalidated.
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(mWidth), static_cast<DWORD>(mHeight), 0, 0, 0,
                        static_cast<UINT>(mHeight), mPixels.data(), &mInfo, DIB_RGB_COLORS);
      EndPaint(mHwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      SetCapture(mHwnd);
      mClient.SetTime(PointerClock());
      const bool left = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
      const bool systemDouble = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
      if (ClickTracker::SystemPress(left, systemDouble))
        mClient.OnMouseDblClick(x, y, ModsFrom(wParam));
      else
        mClient.OnMouseDown(x, y, ModsFrom(wParam));
      AfterInput();
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const WindowMods mods = ReleaseMods(ModsFrom(wParam), message == WM_LBUTTONUP);
      if (!(wParam & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == mHwnd)
        ReleaseCapture();
      mClient.SetTime(PointerClock());
      mClient.OnMouseUp(x, y, mods);
      AfterInput();
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!mTrackingLeave) {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = mHwnd;
        mTrackingLeave = TrackMouseEvent(&track) != FALSE;
      }
      mClient.SetTime(PointerClock());
      mClient.OnMouseMove(x, y, ModsFrom(wParam));
      AfterInput();
      return 0;
    case WM_MOUSELEAVE:
      mTrackingLeave = false;
      if (GetCapture() != mHwnd)
        mClient.OnMouseOut();
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ScreenToClient(mHwnd, &p);
      // Fine-grained wheels send parts of a notch; they add up to whole ones.
      mWheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
      const int notches = mWheelRemainder / kWheelNotch;
      mWheelRemainder -= notches * kWheelNotch;
      if (notches != 0) {
        mClient.SetTime(PointerClock());
        mClient.OnMouseWheel(static_cast<float>(p.x), static_cast<float>(p.y),
                             ModsFrom(GET_KEYSTATE_WPARAM(wParam)), static_cast<float>(notches));
        AfterInput();
      }
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && mClient.IsPointerHidden()) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_GETDLGCODE:
      if (mClient.WantsKeyboard())
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
      break;
    case WM_KEYDOWN:
      mTookKeyDown = mClient.WantsKeyboard();
      if (mTookKeyDown) {
        const WindowKey key = KeyFrom(wParam);
        if (key != WindowKey::Other)
          mClient.OnKeyDown(key);
        AfterInput();
        return 0;
      }
      return ToHost(message, wParam, lParam);
    case WM_CHAR:
      if (mClient.WantsKeyboard()) {
        mTookKeyDown = false;
        if (wParam >= 0x20 && wParam != 0x7f)
          mClient.OnTextInput(Utf16UnitToUtf8(static_cast<wchar_t>(wParam)));
        AfterInput();
        return 0;
      }
      // The character of a key the entry took (Enter, which closed it)
      // is not the host's either.
      if (mTookKeyDown) {
        mTookKeyDown = false;
        return 0;
      }
      return ToHost(message, wParam, lParam);
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (!mClient.WantsKeyboard())
        return ToHost(message, wParam, lParam);
      break;
    default:
      break;
    }
    return DefWindowProcW(mHwnd, message, wParam, lParam);
  }

  HWND mHwnd = nullptr;

private:
  // Keys the editor does not take belong to the host (its transport keys,
  // its shortcuts), as if its window had had the focus.
  LRESULT ToHost(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HWND parent = GetParent(mHwnd))
      return SendMessageW(parent, message, wParam, lParam);
    return DefWindowProcW(mHwnd, message, wParam, lParam);
  }

  void Frame() {
    mClient.SetTime(PointerClock());
    mUpdated.clear();
    mScrolls.clear();
    mClient.DrawFrame(mUpdated);
    mClient.FrameScrolls(mScrolls);
    const FrameView frame = mClient.Frame();
    if (frame.width != mWidth || frame.height != mHeight) {
      FollowFrameSize();
    } else {
      // The screen slides what it shows and the window's copy slides along,
      // so that what the screen could not slide (covered parts, which are
      // invalidated) is painted right from the copy. Pending paints go
      // first: the screen must show the copy when it slides.
      if (!mScrolls.empty())
        UpdateWindow(mHwnd);
      for (const PixelScroll& s : mScrolls) {
        Slide(s);
        RECT rect = {s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
        ScrollWindowEx(mHwnd, -s.dx, 0, &rect, &rect, nullptr, nullptr, SW_INVALIDATE);
      }
      for (const PixelRect& r : mUpdated) {
        Convert(frame, r);
        RECT rect = {r.left, r.top, r.right, r.bottom};
        InvalidateRect(mHwnd, &rect, FALSE);
      }
    }
    AfterInput();
    if (!mUpdated.empty())
      UpdateWindow(mHwnd);
  }

  // The pointer hides during a drag that asks for it (WM_SETCURSOR is not
  // sent while the mouse is captured), and the keyboard comes to the window
  // while a text entry is open and goes back to the host after.
  void AfterInput() {
    const bool hide = mClient.IsPointerHidden();
    if (hide != mPointerHidden) {
      SetCursor(hide ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
      mPointerHidden = hide;
    }
    const bool keyboard = mClient.WantsKeyboard();
    if (keyboard && GetFocus() != mHwnd) {
      mFocusBefore = GetFocus();
      SetFocus(mHwnd);
    } else if (!keyboard && mWantedKeyboard && GetFocus() == mHwnd) {
      SetFocus(mFocusBefore && IsWindow(mFocusBefore) ? mFocusBefore : GetParent(mHwnd));
    }
    mWantedKeyboard = keyboard;
  }

  // Where the parent has no dots-per-inch message (before Windows 10 1703,
  // or without per-monitor awareness) the redraw timer asks it.
  void FollowParent() {
    if (mHwnd)
      mParentScale = ScreenScaleOf(reinterpret_cast<std::uintptr_t>(GetParent(mHwnd)));
  }

  // A new image of exactly this size (a smaller one gives the memory back);
  // when that fails, the old one and its size stay as they were.
  void Reallocate(int width, int height) {
    std::vector<std::uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0)
        .swap(mPixels);
    mWidth = width;
    mHeight = height;
    mInfo = {};
    mInfo.bmiHeader.biSize = sizeof mInfo.bmiHeader;
    mInfo.bmiHeader.biWidth = mWidth;
    mInfo.bmiHeader.biHeight = -mHeight; // top-down rows
    mInfo.bmiHeader.biPlanes = 1;
    mInfo.bmiHeader.biBitCount = 32;
    mInfo.bmiHeader.biCompression = BI_RGB;
  }

  // The copy's pixels of a slide, moved as the client's frame moved them.
  void Slide(const PixelScroll& s) {
    const int left = std::max(s.rect.left, 0), right = std::min(s.rect.right, mWidth);
    const int top = std::max(s.rect.top, 0), bottom = std::min(s.rect.bottom, mHeight);
    if (s.dx <= 0 || right - left <= s.dx)
      return;
    for (int row = top; row < bottom; ++row) {
      std::uint8_t* p = mPixels.data() + static_cast<size_t>(row) * static_cast<size_t>(mWidth) * 4;
      std::memmove(p + static_cast<size_t>(left) * 4, p + static_cast<size_t>(left + s.dx) * 4,
                   static_cast<size_t>(right - left - s.dx) * 4);
    }
  }

  void Convert(const FrameView& frame, PixelRect r) {
    ConvertFrameToBgra(frame, r, mPixels.data(), mWidth, mHeight);
  }

  WindowClient& mClient;
  bool mHasClass = false;
  int mWidth = 0, mHeight = 0;
  std::vector<std::uint8_t> mPixels; // BGRA, top-down
  BITMAPINFO mInfo = {};
  std::vector<PixelRect> mUpdated;
  std::vector<PixelScroll> mScrolls;
  int mWheelRemainder = 0;
  bool mTrackingLeave = false;
  bool mPointerHidden = false;
  bool mWantedKeyboard = false;
  bool mOutOfMemory = false;
  float mParentScale = 0.f;
  HWND mFocusBefore = nullptr; // where the focus goes back when the entry closes
  bool mTookKeyDown = false;   // the last key down went to the entry
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* window = static_cast<Win32Window*>(create->lpCreateParams);
    window->mHwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The host destroyed its window, and ours with it (its timer too): the
    // handle may soon name another window, so it must not be used again.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->mHwnd = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return window->Handle(message, wParam, lParam);
}

} // namespace

const char* ChildWindow::Api() {
  return "win32";
}

std::unique_ptr<ChildWindow> ChildWindow::Create(std::uintptr_t parent, WindowClient& client) {
  auto window = std::make_unique<Win32Window>(client);
  if (!window->Open(reinterpret_cast<HWND>(parent)))
    return nullptr;
  return window;
}

float ChildWindow::ScreenScaleOf(std::uintptr_t parent) {
  // Looked up at run time: systems before Windows 10 have no per-window dpi
  // (nor a system dpi to ask without a window).
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  using GetDpiForSystemFn = UINT(WINAPI*)();
  static const auto lookUp = [](const char* name) -> FARPROC {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? GetProcAddress(user32, name) : nullptr;
  };
  static const auto getDpi =
      reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(lookUp("GetDpiForWindow")));
  static const auto getSystemDpi =
      reinterpret_cast<GetDpiForSystemFn>(reinterpret_cast<void*>(lookUp("GetDpiForSystem")));
  if (!getDpi)
    return 1.f;
  UINT dpi = parent ? getDpi(reinterpret_cast<HWND>(parent)) : 0;
  if (!parent && getSystemDpi)
    dpi = getSystemDpi();
  // Fewer than 96 dots per inch would truncate to 0: such a screen is shown
  // at 1 like an ordinary one.
  if (dpi < 96)
    return 1.f;
  return static_cast<float>(dpi / 96);
}

} // namespace iplug::platform
