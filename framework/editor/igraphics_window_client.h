#pragma once

#include <vector>

#include "framework/editor/igraphics.h"
#include "framework/platform/child_window.h"

namespace iplug::igraphics {

// Lets a platform window show a graphics context and drive it: device pixels
// from the window become logical units by the context's total scale, the
// window's clock and frames go straight through. Main thread only; the
// context must outlive the client.
class IGraphicsWindowClient final : public platform::WindowClient {
public:
  explicit IGraphicsWindowClient(IGraphics& graphics) : mGraphics(graphics) {}

  void OnMouseDown(float x, float y, const platform::WindowMods& mods) override;
  void OnMouseUp(float x, float y, const platform::WindowMods& mods) override;
  void OnMouseMove(float x, float y, const platform::WindowMods& mods) override;
  void OnMouseDblClick(float x, float y, const platform::WindowMods& mods) override;
  void OnMouseWheel(float x, float y, const platform::WindowMods& mods, float notches) override;
  void OnMouseOut() override;
  bool OnKeyDown(platform::WindowKey key) override;
  bool OnTextInput(std::string_view utf8) override;
  bool WantsKeyboard() const override;
  bool IsPointerHidden() const override;
  void SetTime(double seconds) override;
  bool DrawFrame(std::vector<platform::PixelRect>& updated) override;
  void FrameScrolls(std::vector<platform::PixelScroll>& scrolls) const override;
  platform::FrameView Frame() const override;
  void LeaveSlidesToScreen() override;
  void MarkLost(const platform::PixelRect& r) override;

private:
  float ToLogical(float devicePixels) const;

  IGraphics& mGraphics;
  std::vector<IRECT> mRects;
};

} // namespace iplug::igraphics
