#pragma once

#include "analysis/editor_controls.h"
#include "framework/editor/igraphics.h"

namespace kest {

// The open editor's graphics context seen through the four operations the
// analysis uses. Lives no longer than the context it points to.
class GraphicsEditorControls final : public EditorControls {
public:
  explicit GraphicsEditorControls(iplug::igraphics::IGraphics& graphics) : mGraphics(graphics) {}

  void SetHidden(int tag, bool hidden) override {
    if (iplug::igraphics::IControl* c = mGraphics.GetControlWithTag(tag))
      c->Hide(hidden);
  }
  bool IsHidden(int tag) const override {
    const iplug::igraphics::IControl* c = mGraphics.GetControlWithTag(tag);
    return c && c->IsHidden();
  }
  void SetDisabled(int tag, bool disabled) override {
    if (iplug::igraphics::IControl* c = mGraphics.GetControlWithTag(tag))
      c->SetDisabled(disabled);
  }
  bool IsDisabled(int tag) const override {
    const iplug::igraphics::IControl* c = mGraphics.GetControlWithTag(tag);
    return c && c->IsDisabled();
  }
  void MarkDirty(int tag) override {
    if (iplug::igraphics::IControl* c = mGraphics.GetControlWithTag(tag))
      c->SetDirty(false);
  }

private:
  iplug::igraphics::IGraphics& mGraphics;
};

} // namespace kest
