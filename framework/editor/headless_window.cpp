/*
 * Turns plain calls into the input, clock and frame calls an editor's graphics object expects. The
 * graphics object is looked up from the delegate on each call and not kept here, so once the
 * editor is closed, input is dropped and the readers return empty results. Press, held-button and
 * clock state live in this class, and input alone draws nothing: a Frame call must follow before
 * the pixels are read.
 */
#include "framework/editor/headless_window.h"

#include <cmath>

#include "framework/editor/igeditor_delegate.h"
#include "framework/graphics/png_codec.h"

namespace iplug::igraphics {

HeadlessWindow::~HeadlessWindow() {
  Close();
}

IGraphics* HeadlessWindow::Open(float screenScale) {
  IGraphics* g = mDelegate.OpenEditor(screenScale);
  if (g) {
    // The clock keeps running across Close, so a reopened editor must be given the current time
    // before its first frame.
    g->SetTime(mTime);
    std::vector<IRECT> updated;
    g->DrawFrame(updated);
  }
  return g;
}

void HeadlessWindow::Close() {
  // Keeps the closing hook from running again when the destructor follows an explicit Close.
  if (!mDelegate.IsEditorOpen())
    return;
  // The hook runs while the editor still exists.
  mDelegate.OnUIClose();
  mDelegate.CloseEditor();
  mHeldL = mHeldR = mHavePress = false;
}

IGraphics* HeadlessWindow::UI() const {
  return mDelegate.GetUI();
}

void HeadlessWindow::MouseDown(float x, float y, IMouseMod mod) {
  IGraphics* g = UI();
  if (!g)
    return;
  // A press with both buttons set counts as a left press.
  const bool right = mod.R && !mod.L;
  // Distance is checked per axis, limits included: 0.4 s later and 4 units off in both x and y
  // still counts. With presses at 0, 0.3 and 0.5 s in one place, the second is a double-click and
  // the third a plain press.
  const bool dbl = mHavePress && right == mPressRight && mTime - mPressTime <= kDoubleClickTime &&
                   std::fabs(x - mPressX) <= kDoubleClickDistance &&
                   std::fabs(y - mPressY) <= kDoubleClickDistance;
  mHeldL = mHeldL || mod.L;
  mHeldR = mHeldR || mod.R;
  if (dbl) {
    // A third press starts counting again.
    mHavePress = false;
    g->OnMouseDblClick(x, y, mod);
  } else {
    mHavePress = true;
    mPressTime = mTime;
    mPressX = x;
    mPressY = y;
    mPressRight = right;
    g->OnMouseDown(x, y, mod);
  }
}

void HeadlessWindow::MouseUp(float x, float y, IMouseMod mod) {
  IGraphics* g = UI();
  if (!g)
    return;
  if (mod.L)
    mHeldL = false;
  if (mod.R)
    mHeldR = false;
  g->OnMouseUp(x, y, mod);
}

void HeadlessWindow::MouseMove(float x, float y, IMouseMod mod) {
  IGraphics* g = UI();
  if (!g)
    return;
  // Only this call's copy of the modifiers changes; the held flags stay set until MouseUp names
  // that button or Close clears them.
  mod.L = mod.L || mHeldL;
  mod.R = mod.R || mHeldR;
  g->OnMouseMove(x, y, mod);
}

void HeadlessWindow::Click(float x, float y, IMouseMod mod) {
  MouseDown(x, y, mod);
  MouseUp(x, y, mod);
}

void HeadlessWindow::Wheel(float x, float y, float notches, IMouseMod mod) {
  if (IGraphics* g = UI())
    g->OnMouseWheel(x, y, mod, notches);
}

void HeadlessWindow::MouseOut() {
  if (IGraphics* g = UI())
    g->OnMouseOut();
}

bool HeadlessWindow::Key(EVirtualKey key) {
  IGraphics* g = UI();
  return g && g->OnKeyDown(key);
}

bool HeadlessWindow::Text(std::string_view utf8) {
  IGraphics* g = UI();
  return g && g->OnTextInput(utf8);
}

void HeadlessWindow::Advance(double seconds) {
  mTime += seconds;
  if (IGraphics* g = UI())
    g->SetTime(mTime);
}

bool HeadlessWindow::Frame(std::vector<IRECT>* updated) {
  IGraphics* g = UI();
  if (!g)
    return false;
  std::vector<IRECT> scratch;
  return g->DrawFrame(updated ? *updated : scratch);
}

std::vector<std::uint8_t> HeadlessWindow::Png() const {
  const IGraphics* g = UI();
  return g ? EncodePng(g->Backbuffer()) : std::vector<std::uint8_t>{};
}

bool HeadlessWindow::WritePng(const std::string& path) const {
  const IGraphics* g = UI();
  return g && WritePngFile(g->Backbuffer(), path);
}

const Pixmap& HeadlessWindow::Pixels() const {
  // Static, so the returned reference stays valid when no editor is open.
  static const Pixmap kNone;
  const IGraphics* g = UI();
  return g ? g->Backbuffer() : kNone;
}

const DisplayList& HeadlessWindow::List() const {
  static const DisplayList kNone;
  const IGraphics* g = UI();
  return g ? g->LastFrameList() : kNone;
}

} // namespace iplug::igraphics
