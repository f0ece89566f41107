// The host's editor extension ("clap.gui"): the window system, the editor
// window's life in the host's window, and the size negotiated with the host.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/editor/igraphics_window_client.h"
#include "framework/plug/clap_extensions.h"

namespace iplug {

namespace {

// The main-thread tick; a window system that needs the host's timer (X11)
// draws its frame in it, and between ticks after input, no sooner than
// this after the last frame (60 frames a second).
constexpr uint32_t kTickMs = 20;
constexpr std::chrono::microseconds kFrameInterval{16667};

// The screen scales a host may set. Desktops offer 1 to 3.5 (Windows at
// 350 %, X at 336 dots per inch); beyond 4 the editor at its largest draw
// scale would need a window of thousands of pixels a side and hundreds of
// megabytes of images, below 0.5 it would be unreadable.
constexpr double kMinScreenScale = 0.5;
constexpr double kMaxScreenScale = 4.0;

constexpr const char* kOutOfMemoryMessage = "The editor closed: there was not enough memory";

// One of the window systems the CLAP ABI names. create records it without
// checking it against this platform's; anything else is no window system.
bool IsWindowApiName(const char* api) {
  for (const char* known :
       {CLAP_WINDOW_API_X11, CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA, CLAP_WINDOW_API_WAYLAND})
    if (std::strcmp(api, known) == 0)
      return true;
  return false;
}

} // namespace

float IPlugCLAP::GetEditorScreenScale() const {
  if (const igraphics::IGraphics* ui = GetUI())
    return ui->GetScreenScale();
  if (mHostScreenScale > 0.f)
    return mHostScreenScale;
  // The desktop's, or the remembered parent's while the editor is hidden.
  return platform::ChildWindow::ScreenScaleOf(mHasParent ? mParentWindow : 0);
}

igraphics::EditorSizeRule IPlugCLAP::GuiSizeRule() const {
  const auto w = static_cast<float>(mConfig.plugWidth);
  return {mConfig.plugWidth, mConfig.plugHeight, static_cast<float>(mConfig.plugMinWidth) / w,
          static_cast<float>(mConfig.plugMaxWidth) / w};
}

igraphics::EditorSizeRule IPlugCLAP::EditorSizeRule() const {
  const igraphics::IGraphics* ui = GetUI();
  return ui ? ui->SizeRule() : GuiSizeRule();
}

void IPlugCLAP::StoreEditorPixelSize() {
  if (const igraphics::IGraphics* ui = GetUI()) {
    mEditorWidth = static_cast<uint32_t>(ui->WindowWidth());
    mEditorHeight = static_cast<uint32_t>(ui->WindowHeight());
    return;
  }
  // Closed: the size the next opening will have at the scale known now.
  const igraphics::PixelSize size =
      GuiSizeRule().SettledPixels(GetRememberedDrawScale(), GetEditorScreenScale());
  mEditorWidth = size.width;
  mEditorHeight = size.height;
}

void IPlugCLAP::CloseEditorForLackOfMemory() {
  // What failed to grow is let go with the window; the host goes on.
  CloseEditorWindow();
  mHostServices.Log(CLAP_LOG_ERROR, kOutOfMemoryMessage);
}

bool IPlugCLAP::GuiIsApiSupported(const char* api, bool floating) const {
  // Whatever this host offers: a host may decide from a scan instance that
  // has no host extensions at all whether an editor exists. An instance
  // that cannot run the editor says so at create.
  return api && !floating && std::strcmp(api, platform::ChildWindow::Api()) == 0;
}

bool IPlugCLAP::GuiCreate(const char* api, bool floating) {
  // A second create would orphan the first editor's state; the host must
  // destroy it first.
  if (mEditorCreated || !api || floating || !IsWindowApiName(api))
    return false;
  // Without the OS's timer (X11) the window lives only through the host's:
  // without that, it could neither draw nor take input.
  if (!mTimer && !mHostServices.HasTimerSupport()) {
    mHostServices.Log(CLAP_LOG_ERROR, "The editor needs the host's timer support "
                                      "(clap.timer-support), which this host does not offer");
    return false;
  }
  mGuiApi = api;
  mGuiFloating = floating;
  mEditorCreated = true;
  return true;
}

void IPlugCLAP::GuiDestroy() {
  CloseEditorWindow();
  mHasParent = false;
  mParentWindow = 0;
  mHostScreenScale = 0.f; // a new editor's host says its scale anew
  mEditorCreated = false;
}

bool IPlugCLAP::GuiSetScale(double scale) {
  if (!(scale >= kMinScreenScale) || !(scale <= kMaxScreenScale))
    return false;
  // Kept for every later opening, and for the sizes told before it.
  const float previous = mHostScreenScale;
  mHostScreenScale = static_cast<float>(scale);
  igraphics::IGraphics* ui = GetUI();
  try {
    if (ui)
      ui->SetScreenScale(mHostScreenScale);
    if (mEditorWindow)
      mEditorWindow->FollowFrameSize();
    StoreEditorPixelSize();
  } catch (const std::bad_alloc&) {
    mHostScreenScale = previous; // the next opening should not fail the same way
    CloseEditorForLackOfMemory();
    StoreEditorPixelSize();
    return false;
  }
  return true;
}

bool IPlugCLAP::GuiSetSize(uint32_t width, uint32_t height) {
  const float s = GetEditorScreenScale();
  const igraphics::EditorSizeRule rule = EditorSizeRule();
  const float f = rule.Fit(rule.Settle({width, height}, s), s);
  igraphics::IGraphics* ui = GetUI();
  try {
    if (ui)
      ui->SetDrawScale(f);
    else
      RememberDrawScale(f); // the next opening takes it
    if (mEditorWindow)
      mEditorWindow->FollowFrameSize();
    StoreEditorPixelSize();
  } catch (const std::bad_alloc&) {
    CloseEditorForLackOfMemory();
    return false;
  }
  return true;
}

bool IPlugCLAP::GuiSetParent(const clap_window* window) {
  if (!mEditorCreated || !window || !window->api ||
      std::strcmp(window->api, platform::ChildWindow::Api()) != 0)
    return false;
  const std::uintptr_t parent = std::strcmp(window->api, CLAP_WINDOW_API_X11) == 0
                                    ? static_cast<std::uintptr_t>(window->x11)
                                    : reinterpret_cast<std::uintptr_t>(window->win32);
  if (mEditorWindow)
    CloseEditorWindow(); // a new parent: the old window goes first
  mParentWindow = parent;
  mHasParent = true;
  return OpenEditorWindow();
}

bool IPlugCLAP::GuiShow() {
  if (mEditorWindow) // open: shown, unless its window went with the host's
    return mEditorWindow->Native() != 0 && !mEditorWindow->IsLost();
  if (!mHasParent)
    return false;
  return OpenEditorWindow();
}

bool IPlugCLAP::GuiHide() {
  if (!mEditorCreated)
    return false;
  CloseEditorWindow();
  return true;
}

bool IPlugCLAP::OpenEditorWindow() {
  try {
    return OpenEditorWindowAtScale();
  } catch (const std::bad_alloc&) {
    CloseEditorForLackOfMemory();
    return false;
  }
}

bool IPlugCLAP::OpenEditorWindowAtScale() {
  const igraphics::PixelSize told{mEditorWidth, mEditorHeight};
  const float screenScale = mHostScreenScale > 0.f
                                ? mHostScreenScale
                                : platform::ChildWindow::ScreenScaleOf(mParentWindow);
  igraphics::IGraphics* ui = CreateEditorContext(screenScale);
  if (!ui)
    return false;
  mWindowClient = std::make_unique<igraphics::IGraphicsWindowClient>(*ui);
  mEditorWindow = platform::ChildWindow::Create(mParentWindow, *mWindowClient);
  if (!mEditorWindow || !StartEditorTimers()) {
    // Never opened: no hooks run.
    StopEditorTimers();
    mEditorWindow.reset();
    mWindowClient.reset();
    CloseEditor();
    return false;
  }
  // What the host changed while the editor was closed is in the parameters,
  // which the opening hands to the controls; older entries of the ring
  // would only put stale values over them.
  ParamFromHost stale;
  while (mParamsFromHost.Pop(stale)) {
  }
  CompleteEditorOpening();
  mEditorWindow->Pump(); // the laid-out editor's first frame, where the host drives the window
  // The size the window has now, laid out: the remembered scale at this
  // screen's scale.
  StoreEditorPixelSize();
  // The window found another screen scale than the host was told of (the
  // desktop's changed, or the parent is on another monitor): the host
  // follows as it does the corner handle, at the next tick.
  if (told != igraphics::PixelSize{mEditorWidth, mEditorHeight})
    mResizePending = true;
  return true;
}

bool IPlugCLAP::StartEditorTimers() {
  if (mTimer)
    return mTimer->Start();
  if (mHostTimerId == CLAP_INVALID_ID && !mHostServices.RegisterTimer(kTickMs, &mHostTimerId))
    mHostTimerId = CLAP_INVALID_ID;
  if (mHostTimerId == CLAP_INVALID_ID) {
    mHostServices.Log(CLAP_LOG_ERROR, "The editor did not open: the host refused its timer");
    return false;
  }
  const int fd = mEditorWindow ? mEditorWindow->EventFd() : -1;
  if (mEditorFd < 0 && fd >= 0 &&
      mHostServices.RegisterFd(fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
    mEditorFd = fd;
  return true;
}

void IPlugCLAP::StopEditorTimers() {
  if (mTimer)
    mTimer->Stop();
  if (mEditorFd >= 0) {
    mHostServices.UnregisterFd(mEditorFd);
    mEditorFd = -1;
  }
  if (mHostTimerId != CLAP_INVALID_ID) {
    mHostServices.UnregisterTimer(mHostTimerId);
    mHostTimerId = CLAP_INVALID_ID;
  }
}

void IPlugCLAP::CloseEditorWindow() {
  OnUIClose(); // at every close, window or not
  StopEditorTimers();
  mResizePending = false;
  mEditorWindow.reset();
  mWindowClient.reset();
  CloseEditor();
}

void IPlugCLAP::EditorResizeFromUI(int widthPx, int heightPx) {
  if (widthPx <= 0 || heightPx <= 0)
    return;
  const auto width = static_cast<uint32_t>(widthPx), height = static_cast<uint32_t>(heightPx);
  if (width != mEditorWidth || height != mEditorHeight)
    mResizePending = true;
  mEditorWidth = width;
  mEditorHeight = height;
  if (mEditorWindow)
    mEditorWindow->FollowFrameSize();
  // The host hears of it once the event handling has unwound
  // (RequestPendingResize): it may answer by closing the editor.
}

void IPlugCLAP::FollowParentScreenScale() {
  igraphics::IGraphics* ui = mEditorWindow ? GetUI() : nullptr;
  if (!ui || mHostScreenScale > 0.f)
    return; // a host that sets the scale says when it changes
  const float s = mEditorWindow->ParentScreenScale();
  if (!(s > 0.f) || s == ui->GetScreenScale())
    return;
  try {
    ui->SetScreenScale(s);
    mEditorWindow->FollowFrameSize();
  } catch (const std::bad_alloc&) {
    CloseEditorForLackOfMemory();
    return;
  }
  const uint32_t width = static_cast<uint32_t>(ui->WindowWidth()),
                 height = static_cast<uint32_t>(ui->WindowHeight());
  if (width != mEditorWidth || height != mEditorHeight) {
    mEditorWidth = width;
    mEditorHeight = height;
    mResizePending = true; // asked at the end of the tick
  }
}

void IPlugCLAP::RequestPendingResize() {
  if (!mResizePending)
    return;
  mResizePending = false;
  mHostServices.RequestResize(mEditorWidth, mEditorHeight); // logs an incomplete host extension
  // Nothing after this: the editor may be gone or elsewhere now.
}

void IPlugCLAP::PumpEditorWindow() {
  if (!mEditorWindow)
    return;
  try {
    mLastFrame = std::chrono::steady_clock::now();
    mEditorWindow->Pump();
  } catch (const std::bad_alloc&) {
    CloseEditorForLackOfMemory();
    return;
  }
  CloseLostEditorWindow();
}

void IPlugCLAP::OnEditorFd(int fd) {
  if (!mEditorWindow || fd != mEditorFd)
    return;
  try {
    mEditorWindow->HandleEvents();
  } catch (const std::bad_alloc&) {
    CloseEditorForLackOfMemory();
    return;
  }
  CloseLostEditorWindow();
  // What the input changed shows now, unless a frame was drawn very
  // recently: then the next tick draws it.
  const igraphics::IGraphics* ui = mEditorWindow ? GetUI() : nullptr;
  if (ui && ui->IsDirty() && std::chrono::steady_clock::now() - mLastFrame >= kFrameInterval)
    PumpEditorWindow();
  RequestPendingResize();
}

void IPlugCLAP::CloseLostEditorWindow() {
  if (!mEditorWindow)
    return;
  if (mEditorWindow->RanOutOfMemory()) {
    CloseEditorForLackOfMemory();
    return;
  }
  if (!mEditorWindow->IsLost())
    return;
  // A dead connection's descriptor stays readable: the host must stop
  // watching it now. The editor stays created; show tries a new window.
  CloseEditorWindow();
  mHostServices.Log(CLAP_LOG_ERROR, "The editor closed: the window system connection was lost");
}

bool ClapExtensions::GuiIsApiSupported(const clap_plugin* p, const char* api,
                                       bool floating) noexcept {
  return IPlugCLAP::Self(p)->GuiIsApiSupported(api, floating);
}

bool ClapExtensions::GuiGetPreferredApi(const clap_plugin*, const char**, bool*) noexcept {
  return false;
}

bool ClapExtensions::GuiCreate(const clap_plugin* p, const char* api, bool floating) noexcept {
  return IPlugCLAP::Self(p)->GuiCreate(api, floating);
}

void ClapExtensions::GuiDestroy(const clap_plugin* p) noexcept {
  IPlugCLAP::Self(p)->GuiDestroy();
}

bool ClapExtensions::GuiSetScale(const clap_plugin* p, double scale) noexcept {
  return IPlugCLAP::Self(p)->GuiSetScale(scale);
}

bool ClapExtensions::GuiGetSize(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!width || !height)
    return false;
  if (!self->GetUI())
    self->StoreEditorPixelSize(); // the desktop's scale may have changed since
  *width = self->mEditorWidth;
  *height = self->mEditorHeight;
  return true;
}

bool ClapExtensions::GuiCanResize(const clap_plugin* p) noexcept {
  return IPlugCLAP::Self(p)->mConfig.plugHostResize;
}

bool ClapExtensions::GuiGetResizeHints(const clap_plugin* p,
                                       clap_gui_resize_hints* hints) noexcept {
  return hints && IPlugCLAP::Self(p)->GuiGetResizeHints(hints);
}

bool ClapExtensions::GuiAdjustSize(const clap_plugin* p, uint32_t* width,
                                   uint32_t* height) noexcept {
  return width && height && IPlugCLAP::Self(p)->GuiAdjustSize(width, height);
}

bool ClapExtensions::GuiSetSize(const clap_plugin* p, uint32_t width, uint32_t height) noexcept {
  return IPlugCLAP::Self(p)->GuiSetSize(width, height);
}

bool ClapExtensions::GuiSetParent(const clap_plugin* p, const clap_window* window) noexcept {
  return IPlugCLAP::Self(p)->GuiSetParent(window);
}

bool ClapExtensions::GuiSetTransient(const clap_plugin*, const clap_window*) noexcept {
  return false;
}

void ClapExtensions::GuiSuggestTitle(const clap_plugin*, const char*) noexcept {}

bool ClapExtensions::GuiShow(const clap_plugin* p) noexcept {
  return IPlugCLAP::Self(p)->GuiShow();
}

bool ClapExtensions::GuiHide(const clap_plugin* p) noexcept {
  return IPlugCLAP::Self(p)->GuiHide();
}

void ClapExtensions::PosixFdOnFd(const clap_plugin* p, int fd, clap_posix_fd_flags_t) noexcept {
  IPlugCLAP::Self(p)->OnEditorFd(fd);
}

bool IPlugCLAP::GuiGetResizeHints(clap_gui_resize_hints* hints) {
  hints->can_resize_horizontally = mConfig.plugHostResize;
  hints->can_resize_vertically = mConfig.plugHostResize;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = static_cast<uint32_t>(mConfig.plugWidth);
  hints->aspect_ratio_height = static_cast<uint32_t>(mConfig.plugHeight);
  return true;
}

bool IPlugCLAP::GuiAdjustSize(uint32_t* width, uint32_t* height) {
  const igraphics::PixelSize size =
      EditorSizeRule().Settle({*width, *height}, GetEditorScreenScale());
  *width = size.width;
  *height = size.height;
  return true;
}

} // namespace iplug
