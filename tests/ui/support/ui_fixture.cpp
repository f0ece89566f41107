#include "ui/support/ui_fixture.h"

#include "ui/editor_layout.h"
#include "ui/palette.h"

namespace kest_ui::test {

FakeDelegate::FakeDelegate() {
  struct Numeric {
    const char* name;
    double def, lo, hi, step;
    const char* unit;
  };
  static constexpr Numeric kNumeric[7] = {
      {"In Gain", 0.0, -12.0, 18.0, 0.1, "dB"},   {"Knee", 2.0, 0.0, 12.0, 0.1, "dB"},
      {"Out Gain", 0.0, -18.0, 12.0, 0.1, "dB"},  {"Clip Threshold", -1.5, -18.0, 0.0, 0.1, "dB"},
      {"Threshold", -4.5, -24.0, 0.0, 0.1, "dB"}, {"Ceiling", -1.0, -18.0, 0.0, 0.1, "dB"},
      {"Release", 15.0, 1.0, 100.0, 0.5, "dB/s"},
  };
  for (int i = 0; i < 7; ++i) {
    const Numeric& p = kNumeric[i];
    mParams[static_cast<size_t>(i)].InitDouble(p.name, p.def, p.lo, p.hi, p.step, p.unit);
  }
  mParams[7].InitBool("Clipper enabled", true);
  mParams[8].InitBool("Limiter enabled", true);
  mParams[9].InitBool("Constant gain", false);
}

void FakeDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  iplug::IParam& p = Param(paramIdx);
  p.SetNormalized(normalizedValue);
  events.push_back({'v', paramIdx, p.Value()});
}

void FakeDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  events.push_back({'b', paramIdx, 0.0});
}

void FakeDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  events.push_back({'e', paramIdx, 0.0});
}

void FakeDelegate::SetFromHost(int paramIdx, double value) {
  Param(paramIdx).Set(value);
  SendParameterValueFromDelegate(paramIdx, Param(paramIdx).GetNormalized(), true);
}

EditorBindings UiFixture::MakeBindings() {
  EditorBindings b;
  b.reset = {[this] { actions.push_back("reset"); }, [] { return false; }};
  for (int32_t i = 0; i < 3; ++i)
    b.views[static_cast<size_t>(i)] = {[this, i] {
                                         actions.push_back("view " + std::to_string(i));
                                         view = i;
                                       },
                                       [this, i] { return view == i; }};
  b.hold = {[this] {
              actions.push_back("hold");
              hold = !hold;
            },
            [this] { return hold; }};
  for (int32_t i = 0; i < 2; ++i)
    b.pairs[static_cast<size_t>(i)] = {[this, i] {
                                         actions.push_back("pair " + std::to_string(i));
                                         pair = i;
                                         view = 2;
                                       },
                                       [this, i] { return pair == i && view == 2; }};
  b.atPeak = {[this] {
                actions.push_back("at peak");
                atPeak = !atPeak;
                view = 2;
              },
              [this] { return atPeak && view == 2; }};
  b.levelsScale = &levels;
  b.depthScale = &depth;
  b.spectrumScale = &spectrum;
  b.changeScale = &change;
  b.onScaleChange = [this] { ++scaleChanges; };
  b.view = view;
  b.drawDisplay = [](IGraphics& g) {
    g.FillRoundRect(panel, IRECT{28.f, 70.f, 1092.f, 372.f}, 9.f);
  };
  b.drawReadout = [](IGraphics& g) {
    g.FillRoundRect(panel, IRECT{732.f, 13.f, 1010.f, 61.f}, 5.f);
  };
  return b;
}

void UiFixture::SetUp() {
  delegate.mMakeGraphicsFunc = [](IGEditorDelegate& d) { return MakeEditorGraphics(d); };
  delegate.mLayoutFunc = [this](IGraphics& g) { LayoutEditor(g, MakeBindings()); };
  ui = window.Open(1.f);
  ASSERT_NE(ui, nullptr);
  delegate.events.clear();
}

void UiFixture::TearDown() {
  window.Close();
}

void UiFixture::Reopen() {
  window.Close();
  ui = window.Open(1.f);
  ASSERT_NE(ui, nullptr);
}

void UiFixture::Press(float x, float y, IMouseMod mod) {
  window.Advance(1.0);
  window.MouseDown(x, y, mod);
}

void UiFixture::Click(float x, float y, IMouseMod mod) {
  Press(x, y, mod);
  Release(x, y, mod);
}

void UiFixture::DoubleClick(float x, float y, IMouseMod mod) {
  Click(x, y, mod);
  window.Advance(0.1);
  window.Click(x, y, mod);
}

void UiFixture::DrawFrame() {
  window.Frame();
}

const DisplayList& UiFixture::RecordAll() {
  DrawFrame();
  recorded.Clear();
  ui->RecordAll(recorded);
  return recorded.List();
}

std::vector<DrawCommand> UiFixture::TextCommands(const std::string& text) {
  std::vector<DrawCommand> out;
  for (const DrawCommand& c : RecordAll().Commands())
    if (c.op == DrawOp::Text && c.text == text)
      out.push_back(c);
  return out;
}

} // namespace kest_ui::test
