/*
 * Stands in for the plug-in and the host around an editor in a headless window. Mouse input goes
 * through the window to the controls, which reach FakeDelegate for parameters and the bindings for
 * everything else; both keep a record that tests read back. SetUp installs the graphics and layout
 * functions before the window opens. Pictures are read as display lists, after pending frames are
 * drawn.
 */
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
  // The position in the table is the parameter index; the three switches follow at 7 to 9.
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
  // The value is read back after it is stored, so the event holds real units and not the
  // normalized number that came in.
  mEvents.push_back({'v', paramIdx, p.Value()});
}

void FakeDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  mEvents.push_back({'b', paramIdx, 0.0});
}

void FakeDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  mEvents.push_back({'e', paramIdx, 0.0});
}

void FakeDelegate::SetFromHost(int paramIdx, double value) {
  Param(paramIdx).Set(value);
  // Normalized from the stored parameter, so the editor is shown what Set left there.
  SendParameterValueFromDelegate(paramIdx, Param(paramIdx).GetNormalized(), true);
}

// The bindings capture the fixture and point into its fields, so they must not outlive it.
EditorBindings UiFixture::MakeBindings() {
  EditorBindings b;
  b.reset = {[this] { mActions.push_back("reset"); }, [] { return false; }};
  for (int32_t i = 0; i < 3; ++i)
    b.views[static_cast<size_t>(i)] = {[this, i] {
                                         mActions.push_back("view " + std::to_string(i));
                                         mView = i;
                                       },
                                       [this, i] { return mView == i; }};
  b.hold = {[this] {
              mActions.push_back("hold");
              mHold = !mHold;
            },
            [this] { return mHold; }};
  // Choosing a pair also switches to view 2, and a pair is lit only in that view: after view 0
  // neither is lit, though mPair keeps its value.
  for (int32_t i = 0; i < 2; ++i)
    b.pairs[static_cast<size_t>(i)] = {[this, i] {
                                         mActions.push_back("pair " + std::to_string(i));
                                         mPair = i;
                                         mView = 2;
                                       },
                                       [this, i] { return mPair == i && mView == 2; }};
  b.atPeak = {[this] {
                mActions.push_back("at peak");
                mAtPeak = !mAtPeak;
                mView = 2;
              },
              [this] { return mAtPeak && mView == 2; }};
  // Pointers, so a test can change a scale behind the editor's back and a selector's step shows up
  // in the fixture.
  b.levelsScale = &mLevels;
  b.depthScale = &mDepth;
  b.spectrumScale = &mSpectrum;
  b.changeScale = &mChange;
  b.onScaleChange = [this] { ++mScaleChanges; };
  // Handed over as it stands at layout, so a test that sets mView itself needs Reopen for the
  // layout to follow.
  b.view = mView;
  b.drawDisplay = [](IGraphics& g) {
    g.FillRoundRect(panel, IRECT{28.f, 70.f, 1092.f, 372.f}, 9.f);
  };
  b.drawReadout = [](IGraphics& g) {
    g.FillRoundRect(panel, IRECT{732.f, 13.f, 1010.f, 61.f}, 5.f);
  };
  return b;
}

void UiFixture::SetUp() {
  mDelegate.mMakeGraphicsFunc = [](IGEditorDelegate& d) { return MakeEditorGraphics(d); };
  mDelegate.mLayoutFunc = [this](IGraphics& g) { LayoutEditor(g, MakeBindings()); };
  mUi = mWindow.Open(1.f);
  ASSERT_NE(mUi, nullptr);
  // Tests count events from an empty list, whatever opening sent.
  mDelegate.mEvents.clear();
}

void UiFixture::TearDown() {
  mWindow.Close();
}

// Recorded actions and events are kept, but control pointers taken before this call belong to the
// closed editor.
void UiFixture::Reopen() {
  mWindow.Close();
  mUi = mWindow.Open(1.f);
  ASSERT_NE(mUi, nullptr);
}

void UiFixture::Press(float x, float y, IMouseMod mod) {
  mWindow.Advance(1.0);
  mWindow.MouseDown(x, y, mod);
}

void UiFixture::Click(float x, float y, IMouseMod mod) {
  Press(x, y, mod);
  Release(x, y, mod);
}

void UiFixture::DoubleClick(float x, float y, IMouseMod mod) {
  Click(x, y, mod);
  mWindow.Advance(0.1);
  // Goes straight to the window, since Press would let another second pass and part the two
  // clicks.
  mWindow.Click(x, y, mod);
}

void UiFixture::DrawFrame() {
  mWindow.Frame();
}

const DisplayList& UiFixture::RecordAll() {
  DrawFrame();
  // The list is reused, so a reference returned earlier shows the new recording after this call.
  mRecorded.Clear();
  mUi->RecordAll(mRecorded);
  return mRecorded.List();
}

std::vector<DrawCommand> UiFixture::TextCommands(const std::string& text) {
  // Copies, so the result outlasts the next recording.
  std::vector<DrawCommand> out;
  for (const DrawCommand& c : RecordAll().Commands())
    if (c.op == DrawOp::Text && c.text == text)
      out.push_back(c);
  return out;
}

} // namespace kest_ui::test
