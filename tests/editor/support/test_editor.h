#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/editor/headless_window.h"
#include "framework/editor/icontrol.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/param/iparam.h"

namespace editor_test {

using namespace iplug::igraphics;

// Parameters of the test editor.
enum : int { kGain, kLevel, kOn, kOther, kNumParams };

// Tags of the test layout's controls.
enum : int { kTagBackground = 1, kTagKnob = 10, kTagSlider, kTagSwitch, kTagTopKnob, kTagPlain };

// A delegate that keeps four parameters and records, in order, what the
// editor sends towards the host: "begin 0", "value 0 0.675", "end 0",
// "resize 1680 1065".
class TestDelegate : public IGEditorDelegate {
public:
  explicit TestDelegate(int width = 1120, int height = 710);

  int NParams() const override { return kNumParams; }
  const iplug::IParam* GetParam(int idx) const override { return mParams[idx].get(); }
  iplug::IParam& Param(int idx) { return *mParams[idx]; }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  void EditorResizeFromUI(int widthPx, int heightPx) override;

  std::vector<std::string> mCalls;
  std::vector<std::string> TakeCalls();

private:
  std::unique_ptr<iplug::IParam> mParams[kNumParams];
};

// The test layout over a 1120 x 710 canvas, in attach order:
//  background surface (0, 0, 1120, 710), ignores the mouse, tag 1
//  knob, param kGain (100, 100, 200, 200), tag 10, text entry from a press
//    in its lowest 20 units, tooltip "Gain"
//  slider, param kLevel, horizontal (100, 300, 400, 340), tag 11
//  switch, param kOn (500, 100, 580, 130), tag 12
//  knob, param kOther (150, 150, 250, 250), tag 13 (over the first knob)
//  plain control without a parameter (600, 300, 700, 340), tag 14
// then the scale limits 0.65 to 1.5, the corner handle and tooltips.
void TestLayout(IGraphics& g);

// A knob drawn as a dark box with a bar as high as its value.
class TestKnob : public IKnobControlBase {
public:
  TestKnob(const IRECT& r, int param, IColor colour)
      : IKnobControlBase(r, param), mColour(colour) {}
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

private:
  IColor mColour;
};

// Records the presses it gets.
class PlainControl : public IControl {
public:
  explicit PlainControl(const IRECT& r) : IControl(r) {}
  void OnMouseDown(float, float, const IMouseMod& mod) override {
    mPresses.push_back(mod.R ? "R" : "L");
  }
  void Draw(IGraphics& g) override;
  std::vector<std::string> mPresses;
};

// Number of pixels that differ between two pixmaps of one size, and the
// bounds of the differing pixels.
struct PixelDiff {
  int count = 0;
  int l = 0, t = 0, r = 0, b = 0;
  int maxChannel = 0;
};
PixelDiff Compare(const Pixmap& a, const Pixmap& b);

} // namespace editor_test
