#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/editor/igraphics.h"

namespace iplug::igraphics {

class IGEditorDelegate;

// An editor window without a window system: it opens a delegate's editor at
// a screen scale and drives it by calls, the way an OS window would. Mouse
// positions are logical units; a second press of the same button within
// 0.4 s and 4 units of the first arrives as a double-click. Its clock starts
// at 0 and moves only by Advance(). Frames run when asked; the backbuffer
// can be read as PNG. For tests and snapshots; main thread only.
class HeadlessWindow {
public:
  static constexpr double kDoubleClickTime = 0.4;
  static constexpr float kDoubleClickDistance = 4.f;

  explicit HeadlessWindow(IGEditorDelegate& delegate) : mDelegate(delegate) {}
  ~HeadlessWindow();
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // Opens the editor (see IGEditorDelegate::OpenEditor) and draws the first
  // frame; null when the delegate makes no editor.
  IGraphics* Open(float screenScale = 1.f);
  // Runs the delegate's editor-closed hook and closes the editor.
  void Close();
  IGraphics* UI() const;

  // Mouse. Buttons held by a press are added to later moves' modifiers, so
  // a move while held is a drag.
  void MouseDown(float x, float y, IMouseMod mod = Left());
  void MouseUp(float x, float y, IMouseMod mod = Left());
  void MouseMove(float x, float y, IMouseMod mod = {});
  // Down and up at one place.
  void Click(float x, float y, IMouseMod mod = Left());
  void Wheel(float x, float y, float notches, IMouseMod mod = {});
  void MouseOut();
  bool Key(EVirtualKey key);
  bool Text(std::string_view utf8);

  // Moves the clock on and hands it to the editor (tooltips).
  void Advance(double seconds);
  double Time() const { return mTime; }

  // One frame: redraws what is dirty; the changed device rectangles go to
  // `updated` when given. False when nothing was dirty.
  bool Frame(std::vector<IRECT>* updated = nullptr);
  // The backbuffer as PNG (straight alpha), and written to a file.
  std::vector<std::uint8_t> Png() const;
  bool WritePng(const std::string& path) const;
  const Pixmap& Pixels() const;
  // What the last frame recorded.
  const DisplayList& List() const;

  static IMouseMod Left() {
    IMouseMod m;
    m.L = true;
    return m;
  }
  static IMouseMod Right() {
    IMouseMod m;
    m.R = true;
    return m;
  }

private:
  IGEditorDelegate& mDelegate;
  double mTime = 0.0;
  bool mHeldL = false, mHeldR = false;
  // The last press, for double-clicks.
  bool mHavePress = false;
  double mPressTime = 0.0;
  float mPressX = 0.f, mPressY = 0.f;
  bool mPressRight = false;
};

} // namespace iplug::igraphics
