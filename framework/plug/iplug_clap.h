#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <clap/clap.h>

#include "framework/editor/igeditor_delegate.h"
#include "framework/param/iparam.h"
#include "framework/platform/child_window.h"
#include "framework/platform/timer.h"
#include "framework/plug/host_services.h"
#include "framework/plug/iplug_config.h"
#include "framework/plug/param_change.h"
#include "framework/plug/spsc_queue.h"

namespace iplug {

namespace igraphics {
class IGraphicsWindowClient;
}

using sample = double;

// The CLAP side of a plug-in instance: the plug-in record and the extensions
// a host sees, the parameters, the audio configuration, the event rings
// between the editor and the host, and the calls into the program
// (reset, block, idle, editor hooks). It is the editor's delegate: the
// controls reach the parameters and the host through it. Every entry point
// from the host is noexcept; each says its thread: [main-thread],
// [audio-thread], [any].
class IPlugCLAP : public igraphics::IGEditorDelegate {
public:
  IPlugCLAP(const Config& config, const clap_plugin_descriptor* descriptor, const clap_host* host);
  ~IPlugCLAP() override;
  IPlugCLAP(const IPlugCLAP&) = delete;
  IPlugCLAP& operator=(const IPlugCLAP&) = delete;

  const clap_plugin* GetClapPlugin() const { return &mPlugin; }

  // ---- Operations the program replaces ----

  // [main-thread or audio-thread] Prepares for GetSampleRate().
  virtual void OnReset() {}
  // [audio-thread] One block: always two input and two output pointers;
  // NInChansConnected()/NOutChansConnected() say how many are real.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  // [main-thread] Once per timer tick, after host changes reach the editor.
  virtual void OnIdle() {}
  // [main-thread] The editor-opened and editor-closed hooks are the
  // delegate's OnUIOpen and OnUIClose.
  // [main-thread] A control changes a parameter (normalized value). The
  // framework's own behaviour: store, queue the value for the host, notify.
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  // [main-thread] Notification that the editor changed a parameter.
  virtual void OnParamChangeUI(int /*paramIdx*/) {}

  // [main-thread] The gesture around an edit from the editor.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  // [main-thread] The editor rescaled itself to width x height pixels: the
  // size is stored, and the host is asked to follow when it changed, once
  // the window's event handling has returned.
  void EditorResizeFromUI(int width, int height) override;

  // ---- What the program reads ----
  int NParams() const override { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int idx) { return mParams[static_cast<size_t>(idx)].get(); }
  const IParam* GetParam(int idx) const override { return mParams[static_cast<size_t>(idx)].get(); }
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  bool GetRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }
  bool GetTransportIsRunning() const { return mTransportPlaying; }
  int NInChansConnected() const { return mInChansConnected; }
  int NOutChansConnected() const { return mOutChansConnected; }
  bool IsProcessing() const { return mProcessing.load(std::memory_order_acquire); }
  const Config& GetConfig() const { return mConfig; }
  HostServices& GetHostServices() { return mHostServices; }

  // [main-thread] The saved state: every parameter's real value as a
  // little-endian double, in index order.
  void SerializeParams(std::vector<uint8_t>& bytes) const;
  // [main-thread] Applies a saved state; true when every value was present.
  // A complete state refreshes the editor and asks the host to rescan.
  bool UnserializeParams(const uint8_t* bytes, size_t size);

  // [main-thread] One tick of the framework's 20 ms timer, which runs while
  // the editor is open.
  void OnTimer();

  // [main-thread] The screen scale the editor window has, or will open
  // with: the host's set_scale when it gave one, else the desktop's (or
  // the remembered parent window's).
  float GetEditorScreenScale() const;
  // [main-thread] The open editor window, or null.
  platform::ChildWindow* GetEditorWindow() const { return mEditorWindow.get(); }

protected:
  // ---- clap.gui sizing, replaced by a plug-in with a resizable editor ----
  virtual bool GuiGetResizeHints(clap_gui_resize_hints* hints);
  // The canvas and its draw scale limits, from which every size told to the
  // host comes while no window is open (an open editor's own limits rule
  // then). By default the configuration's size and its width limits.
  virtual igraphics::EditorSizeRule GuiSizeRule() const;

  // The framework's own editor-to-host step, which a plug-in's replacement
  // of SendParameterValueFromUI ends with.
  void SetParameterValueFromUIAndInformHost(int paramIdx, double normalizedValue);

  // Editor pixel size as get_size reports it.
  uint32_t mEditorWidth;
  uint32_t mEditorHeight;

private:
  struct ChannelIO {
    int nIn;
    int nOut;
  };

  // CLAP plug-in record
  bool Init() noexcept;
  void Destroy() noexcept;
  bool Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) noexcept;
  void Deactivate() noexcept;
  bool StartProcessing() noexcept;
  void StopProcessing() noexcept;
  void Reset() noexcept;
  clap_process_status Process(const clap_process* process) noexcept;
  const void* GetExtension(const char* id) noexcept;
  void OnMainThread() noexcept;

  void ProcessInputEvents(const clap_input_events* in);
  void ProcessOutputEvents(const clap_output_events* out);
  void QueueToHost(ParamToHost::Kind kind, int paramIdx, double value);
  void ChooseAudioConfiguration();
  void ProcessChunk(const clap_process* process, uint32_t offset, uint32_t frames, bool use64);

  // clap.gui and the editor window
  bool GuiIsApiSupported(const char* api, bool floating) const;
  bool GuiCreate(const char* api, bool floating);
  void GuiDestroy();
  bool GuiSetScale(double scale);
  bool GuiSetSize(uint32_t width, uint32_t height);
  bool GuiAdjustSize(uint32_t* width, uint32_t* height);
  bool GuiSetParent(const clap_window* window);
  bool GuiShow();
  bool GuiHide();
  // Opens the window; an allocation failure closes the editor again.
  bool OpenEditorWindow();
  bool OpenEditorWindowAtScale();
  igraphics::EditorSizeRule EditorSizeRule() const;
  // The window's parent moved to a screen of another scale, and the host
  // sets none: the editor takes it and asks the host to follow.
  void FollowParentScreenScale();
  // Closes the editor and tells the host's log, after an allocation failed.
  void CloseEditorForLackOfMemory();
  // The editor-closed hook, then the window and the context go.
  void CloseEditorWindow();
  // get_size's answer: the open window's size, or the size the next opening
  // will have.
  void StoreEditorPixelSize();
  // The window's frame where the window system needs the caller (X11): in
  // the tick and after input.
  void PumpEditorWindow();
  void OnEditorFd(int fd);
  // Closes the editor window whose window system connection was lost (or
  // whose window ran out of memory), and tells the host's log.
  void CloseLostEditorWindow();
  // The 20 ms tick and, with the host's timer support, the connection's
  // descriptor: only while the editor window is open.
  bool StartEditorTimers();
  void StopEditorTimers();
  // Asks the host to follow the editor's own resize. Called only where
  // nothing of the editor's is on the stack: the host may answer by hiding,
  // destroying, re-parenting or resizing the editor at once.
  void RequestPendingResize();

  static IPlugCLAP* Self(const clap_plugin* plugin);
  friend struct ClapExtensions;

  Config mConfig;
  std::string mChannelIO; // owned copy of the configuration's text
  std::vector<ChannelIO> mIOConfigs;
  clap_plugin mPlugin;
  HostServices mHostServices;
  std::vector<std::unique_ptr<IParam>> mParams;
  // Per parameter: whether a value went to the host since its gesture began.
  // Hosts read a gesture's value from the last value inside it, so a gesture
  // without one (a click that did not move) must still carry the value.
  std::vector<bool> mGestureHasValue;

  double mSampleRate = 48000.0;
  int mBlockSize = 0;
  std::atomic<bool> mRenderingOffline{false};
  bool mTransportPlaying = false;
  int mCurrentConfig = 0;
  int mInChansConnected = 0;
  int mOutChansConnected = 0;
  bool mActive = false;
  bool mHostHasTail = false;
  std::atomic<bool> mProcessing{false};

  // The editor extension's state: what create recorded, the remembered
  // parent, the open window and the host's services it runs on.
  bool mEditorCreated = false;
  std::string mGuiApi;
  bool mGuiFloating = false;
  bool mHasParent = false;
  std::uintptr_t mParentWindow = 0;
  float mHostScreenScale = 0.f; // the host's set_scale; 0 while it gave none
  std::unique_ptr<igraphics::IGraphicsWindowClient> mWindowClient;
  std::unique_ptr<platform::ChildWindow> mEditorWindow;
  int mEditorFd = -1;
  std::chrono::steady_clock::time_point mLastFrame; // of PumpEditorWindow
  bool mResizePending = false;

  // The 20 ms main-thread timer: the OS's where it has one (Win32), else the
  // host's timer support. It runs only while the editor is open: nothing
  // else needs it, and a session may hold many closed instances.
  std::unique_ptr<platform::Timer> mTimer;
  clap_id mHostTimerId = CLAP_INVALID_ID;

  std::vector<sample> mScratch[4]; // inputs 0, 1, outputs 0, 1
  bool mScratchInDirty[2] = {false, false};

  SPSCQueue<ParamToHost, kParamQueueSize> mParamsToHost;
  SPSCQueue<ParamFromHost, kParamQueueSize> mParamsFromHost;
};

} // namespace iplug
