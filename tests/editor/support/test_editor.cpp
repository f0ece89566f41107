/*
 * Builds the small editor that tests drive, and compares two rendered frames. The delegate's
 * constructor prepares the parameters and installs two callbacks, one creating the IGraphics and
 * one, TestLayout, filling it with controls bound to those parameters. What the editor reports
 * comes back through the delegate's overrides, which append lines of text to mCalls in arrival
 * order until TakeCalls drains them. The knobs, the slider and the switch draw from their
 * normalized mValue, so a parameter change shows up as differing pixels in Compare.
 */
#include "editor/support/test_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace editor_test {

namespace {

// Both arguments are passed whatever the format says; "begin %d" leaves the double unread, which
// printf permits. A format must take the int first and the double second. Text beyond 63
// characters is cut.
std::string Format(const char* fmt, int a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// A surface: draws the background and takes no mouse.
class Background : public IControl {
public:
  explicit Background(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override {
    g.FillRoundRect(IColor{40, 44, 38, 255}, mRECT, 0.f);
    g.DrawLine(IColor{69, 76, 65, 255}, 0.f, 388.f, mRECT.r, 388.f, 1.f);
    g.DrawText(IText(24.f, IColor{233, 229, 217, 255}), "Editor test", {20.f, 10.f, 300.f, 50.f});
  }
};

class TestSlider : public ISliderControlBase {
public:
  TestSlider(const IRECT& r, int param) : ISliderControlBase(r, param, EDirection::Horizontal) {}
  void Draw(IGraphics& g) override {
    const float m = mRECT.MH();
    g.DrawLine(IColor{69, 76, 65, 255}, mTrack.l, m, mTrack.r, m, 3.f);
    // The handle's centre moves linearly along the track: on one from 100 to 400, a value of 0.25
    // puts it at 175.
    g.FillCircle(IColor{247, 178, 66, 255},
                 mTrack.l + static_cast<float>(mValue) * (mTrack.r - mTrack.l), m, 6.f);
  }
};

class TestSwitch : public ISwitchControlBase {
public:
  TestSwitch(const IRECT& r, int param) : ISwitchControlBase(r, param) {}
  void Draw(IGraphics& g) override {
    // Exactly 0.5 still counts as off.
    const bool on = mValue > 0.5;
    const IColor c = on ? IColor{247, 178, 66, 255} : IColor{69, 76, 65, 255};
    g.FillRoundRect(IColor{16, 20, 17, 255}, mRECT, 3.f);
    g.DrawRoundRect(c, mRECT, 3.f, 1.f);
    g.DrawText(IText(18.f, c), "On", mRECT);
  }
};

} // namespace

TestDelegate::TestDelegate(int width, int height) {
  // The Init calls below dereference these pointers, so every slot is filled first.
  for (auto& p : mParams)
    p = std::make_unique<iplug::IParam>();
  mParams[kGain]->InitDouble("Gain", 0.0, -30.0, 30.0, 0.1, "dB");
  mParams[kLevel]->InitDouble("Level", -9.0, -18.0, 0.0, 0.1, "dB");
  mParams[kOn]->InitBool("On", false);
  mParams[kOther]->InitDouble("Other", 0.25, 0.0, 1.0, 0.01);
  // The size is captured by value because the callback outlives the constructor's arguments.
  mMakeGraphicsFunc = [width, height](IGEditorDelegate& d) {
    return std::make_unique<IGraphics>(d, width, height, 60, 1.f);
  };
  mLayoutFunc = TestLayout;
}

// Stores the value before logging it with four decimals, so 0.675 on parameter 0 reads "value 0
// 0.6750". The index must be below kNumParams.
void TestDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  mParams[paramIdx]->SetNormalized(normalizedValue);
  mCalls.push_back(Format("value %d %.4f", paramIdx, normalizedValue));
}

void TestDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  mCalls.push_back(Format("begin %d", paramIdx, 0.0));
}

void TestDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  mCalls.push_back(Format("end %d", paramIdx, 0.0));
}

void TestDelegate::EditorResizeFromUI(int widthPx, int heightPx) {
  mCalls.push_back("resize " + std::to_string(widthPx) + " " + std::to_string(heightPx));
}

// Swapping hands over the log and leaves mCalls empty, so the next call returns only what was
// recorded since.
std::vector<std::string> TestDelegate::TakeCalls() {
  std::vector<std::string> out;
  out.swap(mCalls);
  return out;
}

void TestKnob::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // In a box ending at 200, a press at 181 opens text entry, while one at 180 goes on to the base
  // class.
  if (y > mRECT.b - 20.f) {
    PromptUserInput({mRECT.l, mRECT.b - 20.f, mRECT.r, mRECT.b});
    return;
  }
  IKnobControlBase::OnMouseDown(x, y, mod);
}

void TestKnob::Draw(IGraphics& g) {
  g.FillRoundRect(IColor{16, 20, 17, 255}, mRECT, 4.f);
  // y grows downwards, so the bar's top is measured up from the bottom edge: value 0.25 in a box
  // from 100 to 200 gives 175.
  const float top = mRECT.b - static_cast<float>(mValue) * mRECT.H();
  g.FillRoundRect(mColour, {mRECT.l + 10.f, top, mRECT.r - 10.f, mRECT.b}, 0.f);
  g.DrawArc(IColor{233, 229, 217, 255}, mRECT.MW(), mRECT.MH(), 30.f, -135.f,
            static_cast<float>(270.0 * mValue - 135.0), 5.f);
}

void PlainControl::Draw(IGraphics& g) {
  g.FillRoundRect(IColor{90, 90, 200, 255}, mRECT, 3.f);
}

void TestLayout(IGraphics& g) {
  g.LoadFont("KestFont", "Roboto-Regular.ttf");
  g.AttachControl(
      new Background({0.f, 0.f, static_cast<float>(g.Width()), static_cast<float>(g.Height())}),
      kTagBackground);
  IControl* knob = g.AttachControl(
      new TestKnob({100, 100, 200, 200}, kGain, IColor{247, 178, 66, 255}), kTagKnob);
  knob->SetTooltip("Gain");
  knob->SetText(IText(16.f, IColor{233, 229, 217, 255}, "KestFont"));
  knob->SetTextEntryAllowed(true);
  g.AttachControl(new TestSlider({100, 300, 400, 340}, kLevel), kTagSlider);
  g.AttachControl(new TestSwitch({500, 100, 580, 130}, kOn), kTagSwitch);
  // Shares the square from 150 to 200 on both axes with the first knob, so attach order matters
  // here.
  g.AttachControl(new TestKnob({150, 150, 250, 250}, kOther, IColor{163, 194, 169, 255}),
                  kTagTopKnob);
  g.AttachControl(new PlainControl({600, 300, 700, 340}), kTagPlain);
  g.SetScaleConstraints(0.65f, 1.5f);
  g.AttachCornerResizer(EUIResizerMode::Scale, false, IColor{0, 0, 0, 10}, IColor{0, 0, 0, 255},
                        IColor{0, 0, 0, 255}, 20.f);
  g.EnableTooltips(true);
}

// Reads b at a's coordinates, so both must have the same size. With no difference, count is 0 and
// the bounds stay inverted (l and t at the size, r and b at 0); check count before using them.
PixelDiff Compare(const Pixmap& a, const Pixmap& b) {
  PixelDiff d;
  d.l = a.Width();
  d.t = a.Height();
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const std::uint8_t* p = a.Pixel(x, y);
      const std::uint8_t* q = b.Pixel(x, y);
      int m = 0;
      for (int c = 0; c < 4; ++c)
        m = std::max(m, std::abs(p[c] - q[c]));
      if (m == 0)
        continue;
      ++d.count;
      d.maxChannel = std::max(d.maxChannel, m);
      d.l = std::min(d.l, x);
      d.t = std::min(d.t, y);
      // Right and bottom are exclusive: a lone differing pixel at (3, 5) gives bounds 3, 5, 4, 6.
      d.r = std::max(d.r, x + 1);
      d.b = std::max(d.b, y + 1);
    }
  return d;
}

} // namespace editor_test
