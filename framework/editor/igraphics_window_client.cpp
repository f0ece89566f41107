/*
 * Sits between a platform window and the graphics context and translates calls in both directions,
 * keeping no state of its own beyond a scratch list of rectangles. Pointer positions are divided
 * by the total scale, while rectangles, scrolls and lost areas stay in device pixels and change
 * only between integers and floats. Within a frame DrawFrame comes first, because FrameScrolls
 * reports the slides of the last frame and Frame exposes the backbuffer.
 */
#include "framework/editor/igraphics_window_client.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

IMouseMod ToMod(const platform::WindowMods& mods) {
  IMouseMod mod;
  mod.L = mods.left;
  mod.R = mods.right;
  mod.S = mods.shift;
  mod.C = mods.ctrl;
  mod.A = mods.alt;
  return mod;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// window key. Other breaks out and becomes None.
EVirtualKey ToKey(platform::WindowKey key) {
  using platform::WindowKey;
  switch (key) {
  case WindowKey::Backspace:
    return EVirtualKey::Backspace;
  case WindowKey::Delete:
    return EVirtualKey::Delete;
  case WindowKey::Left:
    return EVirtualKey::Left;
  case WindowKey::Right:
    return EVirtualKey::Right;
  case WindowKey::Home:
    return EVirtualKey::Home;
  case WindowKey::End:
    return EVirtualKey::End;
  case WindowKey::Enter:
    return EVirtualKey::Enter;
  case WindowKey::Escape:
    return EVirtualKey::Escape;
  case WindowKey::Tab:
    return EVirtualKey::Tab;
  case WindowKey::Other:
    break;
  }
  return EVirtualKey::None;
}

} // namespace

// The scale is read on each call, so a change applies from the next event. At a total scale of 2,
// device x 300 becomes logical 150.
float IGraphicsWindowClient::ToLogical(float devicePixels) const {
  return devicePixels / mGraphics.GetTotalScale();
}

void IGraphicsWindowClient::OnMouseDown(float x, float y, const platform::WindowMods& mods) {
  mGraphics.OnMouseDown(ToLogical(x), ToLogical(y), ToMod(mods));
}

void IGraphicsWindowClient::OnMouseUp(float x, float y, const platform::WindowMods& mods) {
  mGraphics.OnMouseUp(ToLogical(x), ToLogical(y), ToMod(mods));
}

void IGraphicsWindowClient::OnMouseMove(float x, float y, const platform::WindowMods& mods) {
  mGraphics.OnMouseMove(ToLogical(x), ToLogical(y), ToMod(mods));
}

void IGraphicsWindowClient::OnMouseDblClick(float x, float y, const platform::WindowMods& mods) {
  mGraphics.OnMouseDblClick(ToLogical(x), ToLogical(y), ToMod(mods));
}

void IGraphicsWindowClient::OnMouseWheel(float x, float y, const platform::WindowMods& mods,
                                         float notches) {
  mGraphics.OnMouseWheel(ToLogical(x), ToLogical(y), ToMod(mods), notches);
}

void IGraphicsWindowClient::OnMouseOut() {
  mGraphics.OnMouseOut();
}

// A key without a counterpart is reported as unhandled without asking the context.
bool IGraphicsWindowClient::OnKeyDown(platform::WindowKey key) {
  const EVirtualKey k = ToKey(key);
  return k != EVirtualKey::None && mGraphics.OnKeyDown(k);
}

bool IGraphicsWindowClient::OnTextInput(std::string_view utf8) {
  return mGraphics.OnTextInput(utf8);
}

bool IGraphicsWindowClient::WantsKeyboard() const {
  return mGraphics.IsTextEntryOpen();
}

bool IGraphicsWindowClient::IsPointerHidden() const {
  return mGraphics.IsPointerHidden();
}

void IGraphicsWindowClient::SetTime(double seconds) {
  mGraphics.SetTime(seconds);
}

// Appends to updated, and leaves it untouched when the context returns false.
bool IGraphicsWindowClient::DrawFrame(std::vector<platform::PixelRect>& updated) {
  mRects.clear();
  if (!mGraphics.DrawFrame(mRects))
    return false;
  // Edges are rounded outward so that a partly touched pixel is included: 10.2 to 20.5 becomes 10
  // to 21.
  for (const IRECT& r : mRects)
    updated.push_back({static_cast<int>(std::floor(r.l)), static_cast<int>(std::floor(r.t)),
                       static_cast<int>(std::ceil(r.r)), static_cast<int>(std::ceil(r.b))});
  return true;
}

void IGraphicsWindowClient::FrameScrolls(std::vector<platform::PixelScroll>& scrolls) const {
  // The rectangles are whole pixels already.
  for (const IScroll& s : mGraphics.FrameScrolls())
    scrolls.push_back({{static_cast<int>(s.rect.l), static_cast<int>(s.rect.t),
                        static_cast<int>(s.rect.r), static_cast<int>(s.rect.b)},
                       s.dx});
}

// This only switches the mode on; nothing in this class turns it off again.
void IGraphicsWindowClient::LeaveSlidesToScreen() {
  mGraphics.SetSlidesLeftToScreen(true);
}

void IGraphicsWindowClient::MarkLost(const platform::PixelRect& r) {
  mGraphics.MarkLostDeviceRect({static_cast<float>(r.left), static_cast<float>(r.top),
                                static_cast<float>(r.right), static_cast<float>(r.bottom)});
}

platform::FrameView IGraphicsWindowClient::Frame() const {
  const Pixmap& pixels = mGraphics.Backbuffer();
  // Rows are packed at 4 bytes a pixel, so a width of 800 gives a stride of 3200.
  return {pixels.Data(), pixels.Width(), pixels.Height(),
          static_cast<std::size_t>(pixels.Width()) * 4};
}

} // namespace iplug::igraphics
