// The host's editor extension ("clap.gui"): the window system, the editor
// window's life in the host's window, and the size negotiated with the host.

#include <cmath>
#include <cstring>

#include "framework/editor/igraphics_window_client.h"
#include "framework/plug/iplug_clap.h"

namespace iplug {

namespace {

// The redraw timer of a window system that needs the host's timer (X11);
// the 20 ms tick runs besides it.
constexpr uint32_t kRedrawTimerMs = 16;

} // namespace

float IPlugCLAP::GetEditorScreenScale() const {
  const igraphics::IGraphics* ui = mEditorWindow ? GetUI() : nullptr;
  return ui ? ui->GetScreenScale() : 1.f;
}

float IPlugCLAP::GuiScaleForSize(uint32_t width, uint32_t height, float screenScale) {
  const float fw =
      static_cast<float>(width) / (static_cast<float>(mConfig.plugWidth) * screenScale);
  const float fh =
      static_cast<float>(height) / (static_cast<float>(mConfig.plugHeight) * screenScale);
  const float lo = static_cast<float>(mConfig.plugMinWidth) / static_cast<float>(mConfig.plugWidth);
  const float hi = static_cast<float>(mConfig.plugMaxWidth) / static_cast<float>(mConfig.plugWidth);
  return std::fmin(std::fmax(std::fmin(fw, fh), lo), hi);
}

void IPlugCLAP::StoreEditorPixelSize() {
  // The context's window size: whole logical pixels at the draw scale, then
  // the screen's factor, each truncated.
  if (const igraphics::IGraphics* ui = GetUI()) {
    mEditorWidth = static_cast<uint32_t>(ui->WindowWidth());
    mEditorHeight = static_cast<uint32_t>(ui->WindowHeight());
  }
}

bool IPlugCLAP::GuiIsApiSupported(const char* api, bool floating) const {
  if (!api || floating || std::strcmp(api, platform::ChildWindow::Api()) != 0)
    return false;
  // An X11 window only lives through the host's timer: without it the
  // editor could neither draw nor take input.
  if (std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !mHostServices.HasTimerSupport())
    return false;
  return true;
}

bool IPlugCLAP::GuiCreate(const char* api, bool floating) {
  mGuiApi = api ? api : "";
  mGuiFloating = floating;
  mEditorCreated = true;
  return true;
}

void IPlugCLAP::GuiDestroy() {
  CloseEditorWindow();
  mHasParent = false;
  mParentWindow = 0;
  mEditorCreated = false;
}

bool IPlugCLAP::GuiSetScale(double scale) {
  igraphics::IGraphics* ui = mEditorWindow ? GetUI() : nullptr;
  if (!ui)
    return true;
  if (!(scale > 0.0) || !std::isfinite(scale))
    return false; // a scale of nothing would leave no window
  ui->SetScreenScale(static_cast<float>(scale));
  StoreEditorPixelSize();
  mEditorWindow->FollowFrameSize();
  return true;
}

bool IPlugCLAP::GuiSetSize(uint32_t width, uint32_t height) {
  igraphics::IGraphics* ui = mEditorWindow ? GetUI() : nullptr;
  if (!ui)
    return true;
  const float s = ui->GetScreenScale();
  const float f = GuiScaleForSize(width, height, s);
  if (f != ui->GetDrawScale()) {
    ui->SetDrawScale(f);
    mEditorWindow->FollowFrameSize();
  }
  StoreEditorPixelSize();
  return true;
}

bool IPlugCLAP::GuiSetParent(const clap_window* window) {
  if (!window || !window->api || std::strcmp(window->api, platform::ChildWindow::Api()) != 0)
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
  if (mEditorWindow || !mHasParent)
    return false;
  return OpenEditorWindow();
}

bool IPlugCLAP::GuiHide() {
  CloseEditorWindow();
  return true;
}

bool IPlugCLAP::OpenEditorWindow() {
  igraphics::IGraphics* ui = OpenEditor(platform::ChildWindow::ScreenScaleOf(mParentWindow));
  if (!ui)
    return false;
  mWindowClient = std::make_unique<igraphics::IGraphicsWindowClient>(*ui);
  mEditorWindow = platform::ChildWindow::Create(mParentWindow, *mWindowClient);
  if (!mEditorWindow) {
    OnUIClose();
    mWindowClient.reset();
    CloseEditor();
    return false;
  }
  // The size the window has now: the remembered scale at this screen's scale.
  StoreEditorPixelSize();
  if (!mTimer && mHostServices.RegisterTimer(kRedrawTimerMs, &mRedrawTimerId)) {
    const int fd = mEditorWindow->EventFd();
    if (fd >= 0 && mHostServices.RegisterFd(fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
      mEditorFd = fd;
  }
  return true;
}

void IPlugCLAP::CloseEditorWindow() {
  OnUIClose(); // at every close, window or not
  if (mEditorFd >= 0) {
    mHostServices.UnregisterFd(mEditorFd);
    mEditorFd = -1;
  }
  if (mRedrawTimerId != CLAP_INVALID_ID) {
    mHostServices.UnregisterTimer(mRedrawTimerId);
    mRedrawTimerId = CLAP_INVALID_ID;
  }
  mEditorWindow.reset();
  mWindowClient.reset();
  CloseEditor();
}

void IPlugCLAP::EditorResizeFromUI(int widthPx, int heightPx) {
  if (widthPx <= 0 || heightPx <= 0)
    return;
  const auto width = static_cast<uint32_t>(widthPx), height = static_cast<uint32_t>(heightPx);
  if (width != mEditorWidth || height != mEditorHeight)
    mHostServices.RequestResize(width, height); // logs an incomplete host extension
  mEditorWidth = width;
  mEditorHeight = height;
  if (mEditorWindow)
    mEditorWindow->FollowFrameSize();
}

void IPlugCLAP::OnEditorTimer() {
  if (mEditorWindow)
    mEditorWindow->Pump();
}

void IPlugCLAP::OnEditorFd(int fd) {
  if (mEditorWindow && fd == mEditorFd)
    mEditorWindow->HandleEvents();
}

} // namespace iplug
