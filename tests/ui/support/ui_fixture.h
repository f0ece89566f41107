#pragma once

// An editor opened on a delegate with the plug-in's ten parameters, laid out
// by the program's layout with bindings that record what the buttons and
// selectors asked for. Input is injected in logical units.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/editor/headless_window.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/graphics/canvas.h"
#include "framework/param/iparam.h"
#include "ui/editor_bindings.h"

namespace kest_ui::test {

using namespace iplug::igraphics;

// The editor side of a plug-in, without a plug-in: stores what the controls
// send and records it with the gestures around it.
class FakeDelegate : public IGEditorDelegate {
public:
  FakeDelegate();

  int NParams() const override { return 10; }
  const iplug::IParam* GetParam(int i) const override {
    return i >= 0 && i < 10 ? &mParams[static_cast<size_t>(i)] : nullptr;
  }
  iplug::IParam& Param(int i) { return mParams[static_cast<size_t>(i)]; }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  // Sets a parameter as host automation would, and shows it in the editor.
  void SetFromHost(int paramIdx, double value);

  struct Event {
    char kind; // 'b' gesture begin, 'v' value, 'e' gesture end
    int paramIdx;
    double value; // real units, values only
  };
  std::vector<Event> mEvents;

private:
  std::array<iplug::IParam, 10> mParams;
};

class UiFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // What the bindings record.
  std::vector<std::string> mActions;
  int mScaleChanges = 0;
  int32_t mView = 2, mPair = 0;
  bool mHold = false, mAtPeak = false;
  int32_t mLevels = 0, mDepth = 2, mSpectrum = 3, mChange = 2;
  EditorBindings MakeBindings();

  FakeDelegate mDelegate;
  IGraphics* mUi = nullptr;

  IControl* Tag(int tag) const { return mUi->GetControlWithTag(tag); }
  double Value(int paramIdx) { return mDelegate.Param(paramIdx).Value(); }

  // Mouse in logical units through a headless window. Separate clicks are
  // a second apart, so that none is taken for a double-click.
  HeadlessWindow mWindow{mDelegate};
  void Press(float x, float y, IMouseMod mod = Left());
  void MoveTo(float x, float y, IMouseMod mod = {}) { mWindow.MouseMove(x, y, mod); }
  void Release(float x, float y, IMouseMod mod = Left()) { mWindow.MouseUp(x, y, mod); }
  void Click(float x, float y, IMouseMod mod = Left());
  // Two clicks in quick succession: the second arrives as a double-click.
  void DoubleClick(float x, float y, IMouseMod mod = Left());
  void Wheel(float x, float y, float notches, IMouseMod mod = {}) {
    mWindow.Wheel(x, y, notches, mod);
  }
  void Reopen();
  static IMouseMod Left() { return HeadlessWindow::Left(); }
  static IMouseMod Right() { return HeadlessWindow::Right(); }

  // Draws pending frames; returns what a full redraw records.
  const DisplayList& RecordAll();
  void DrawFrame();
  // Commands that draw `text`, from a full redraw.
  std::vector<DrawCommand> TextCommands(const std::string& text);

  Canvas mRecorded;
};

} // namespace kest_ui::test
