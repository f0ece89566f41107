#pragma once

#include <functional>
#include <memory>

#include "framework/editor/igraphics.h"

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

// The side of a plug-in instance that its editor talks to: the parameters the
// controls are bound to, the way edits reach the host, and the editor's
// lifetime. The plug-in installs two procedures at construction: one makes
// the graphics context, one fills it with controls. A window (or a test)
// opens and closes the editor through OpenEditor/CloseEditor; the size and
// scale survive a close. Main thread only.
class IGEditorDelegate {
public:
  using MakeGraphicsFunc = std::function<std::unique_ptr<IGraphics>(IGEditorDelegate&)>;
  using LayoutFunc = std::function<void(IGraphics&)>;

  IGEditorDelegate() = default;
  virtual ~IGEditorDelegate();
  IGEditorDelegate(const IGEditorDelegate&) = delete;
  IGEditorDelegate& operator=(const IGEditorDelegate&) = delete;

  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;

  // ---- What the program provides or replaces
  // After the editor opened: the framework's own behaviour pushes every
  // parameter's normalized value to the controls.
  virtual void OnUIOpen();
  // Before the editor closes (also when no window is open).
  virtual void OnUIClose() {}
  virtual int NParams() const = 0;
  virtual const IParam* GetParam(int paramIdx) const = 0;
  // A control changed a parameter (normalized): store it and tell the host.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  // The gesture around an edit from the editor.
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  // The editor changed its own draw scale (corner handle): its window now
  // measures width x height device pixels; a plug-in asks the host to follow.
  virtual void EditorResizeFromUI(int /*widthPx*/, int /*heightPx*/) {}

  // ---- The editor's lifetime
  // Makes the graphics context (with the remembered scale, if any), sets the
  // screen scale, runs the layout, draws everything and calls OnUIOpen.
  // Returns the context; an open editor is returned as it is.
  IGraphics* OpenEditor(float screenScale = 1.f);
  // The same in two steps, for a window that is made between them: the
  // empty context at its size, then the layout and OnUIOpen. A window that
  // cannot be made leaves a context that CloseEditor releases without hooks.
  IGraphics* CreateEditorContext(float screenScale);
  void CompleteEditorOpening();
  // Remembers the draw scale and releases the context and its controls. Does
  // not call OnUIClose: the caller does that first, window or not.
  void CloseEditor();
  IGraphics* GetUI() const { return mGraphics.get(); }
  virtual bool IsEditorOpen() const { return mGraphics != nullptr; }
  // The draw scale remembered from the last close (or 1).
  float GetRememberedDrawScale() const { return mRememberedScale; }
  // The draw scale the next opening takes (a host sized the closed editor).
  void RememberDrawScale(float scale) {
    mRememberedScale = scale;
    mHasRemembered = true;
  }

  // ---- Values to the open editor (nothing when closed)
  void SendControlValueFromDelegate(int tag, double normalizedValue);
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  void SetAllControlsDirty();

private:
  std::unique_ptr<IGraphics> mGraphics;
  float mRememberedScale = 1.f;
  bool mHasRemembered = false;
};

} // namespace iplug::igraphics
