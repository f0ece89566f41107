// The instance as its editor's delegate: host automation reaches the open
// editor's controls at the timer tick, a drag reaches the host as one
// gesture, the "Threshold"/"Ceiling" link moves the partner's control, and the
// corner handle's rescale asks the host for the new size.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/editor/headless_window.h"
#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

using namespace iplug::igraphics;

// The smallest control that still takes drags and wheel turns: those come from IKnobControlBase,
// and Draw only fills the rectangle, so the tests depend on no real dial's looks.
class Knob : public IKnobControlBase {
public:
  Knob(const IRECT& r, int param) : IKnobControlBase(r, param) {}
  void Draw(IGraphics& g) override { g.FillRoundRect(IColor{200, 200, 200, 255}, mRECT, 0.f); }
};

// Drives a real instance through its CLAP interface with a headless window on top. mKest and
// mPlugin are two handles on one object, freed by destroy in TearDown and never by delete.
class EditorDelegateTest : public ::testing::Test {
protected:
  TestHost mHost;
  Kest* mKest = nullptr;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_params* mParams = nullptr;
  const clap_plugin_gui* mGui = nullptr;
  std::unique_ptr<HeadlessWindow> mWindow;

  // The order matters: CLAP allows get_extension only after init, and both editor functions must
  // be set before Open, which builds the editor from them.
  void SetUp() override {
    mKest = new Kest(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    ASSERT_TRUE(mPlugin->init(mPlugin));
    mParams =
        static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    // A stand-in editor: three knobs tagged as the program tags them.
    mKest->mMakeGraphicsFunc = [](IGEditorDelegate& d) {
      return std::make_unique<IGraphics>(d, 1120, 710, 60, 1.f);
    };
    mKest->mLayoutFunc = [](IGraphics& g) {
      // Tags are 200 plus the parameter index, the same sum ControlValue looks up. The knobs stand
      // side by side, so x = 50 hits "In Gain", 150 "Threshold" and 250 "Ceiling".
      g.AttachControl(new Knob({0, 0, 100, 100}, kInGain), 200 + kInGain);
      g.AttachControl(new Knob({100, 0, 200, 100}, kThreshold), 200 + kThreshold);
      g.AttachControl(new Knob({200, 0, 300, 100}, kCeiling), 200 + kCeiling);
      g.SetScaleConstraints(0.65f, 1.5f);
      g.AttachCornerResizer(EUIResizerMode::Scale, false, {0, 0, 0, 10}, {0, 0, 0, 255},
                            {0, 0, 0, 255}, 20.f);
    };
    mWindow = std::make_unique<HeadlessWindow>(*mKest);
    ASSERT_NE(mWindow->Open(), nullptr);
  }
  // The window goes first because it was built on a reference to *mKest, which destroy
  // invalidates.
  void TearDown() override {
    mWindow.reset();
    mPlugin->destroy(mPlugin);
  }

  // Reads the control, not the parameter behind it, so a test can tell whether a change has
  // arrived on screen. Needs an open editor holding a control with that tag.
  double ControlValue(int param) {
    return mKest->GetUI()->GetControlWithTag(200 + param)->GetValue();
  }

  // Both directions in one call: events in `in` go to the plugin, and edits waiting for the host
  // come back in order. Without `in` it only collects.
  std::vector<OutputEvents::Event> Flush(const InputEvents* in = nullptr) {
    OutputEvents out;
    mParams->flush(mPlugin, in ? in->List() : nullptr, out.List());
    return out.mEvents;
  }
};

TEST_F(EditorDelegateTest, OpenPushesValuesAndHostChangesArriveAtTheTick) {
  EXPECT_DOUBLE_EQ(ControlValue(kInGain), mKest->GetParam(kInGain)->GetNormalized());
  InputEvents in;
  in.AddParamValue(kInGain, 0.25);
  Flush(&in);
  // The parameter has changed but the control has not: only the timer tick carries host changes
  // over to the editor.
  EXPECT_NE(ControlValue(kInGain), 0.25);
  mKest->OnTimer();
  EXPECT_DOUBLE_EQ(ControlValue(kInGain), 0.25);
  EXPECT_TRUE(mWindow->Frame());
}

// One move between press and release gives exactly one value event, hence three events in all. A
// second move could add another.
TEST_F(EditorDelegateTest, DragReachesTheHostAsOneGesture) {
  mWindow->MouseDown(50, 50);
  mWindow->MouseMove(50, 30);
  mWindow->MouseUp(50, 30);
  const auto events = Flush();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& e : events)
    EXPECT_EQ(e.paramId, static_cast<clap_id>(kInGain));
  EXPECT_DOUBLE_EQ(mKest->GetParam(kInGain)->GetNormalized(), ControlValue(kInGain));
}

TEST_F(EditorDelegateTest, LinkedEditMovesThePartnersControl) {
  // Turns the link on directly at the parameter, without a click on a control.
  mKest->GetParam(kConstantGain)->Set(1.0);
  const double ceilingBefore = ControlValue(kCeiling);
  mWindow->Wheel(150, 50, -10.f);
  // No OnTimer call comes before this, so the partner's control must move during the edit itself
  // and not at the next tick.
  EXPECT_NE(ControlValue(kCeiling), ceilingBefore);
  EXPECT_DOUBLE_EQ(ControlValue(kCeiling), mKest->GetParam(kCeiling)->GetNormalized());
  EXPECT_DOUBLE_EQ(ControlValue(kThreshold), mKest->GetParam(kThreshold)->GetNormalized());
}

// From the press at (1110, 700) the pointer goes to twice the x and 1.5 times the y. The scale
// ends at 1.5, which is also the upper constraint set in the layout: 1120 x 1.5 = 1680 and 710 x
// 1.5 = 1065.
TEST_F(EditorDelegateTest, CornerHandleAsksTheHostForTheNewSize) {
  mWindow->MouseDown(1110, 700);
  mWindow->MouseMove(2220, 1050);
  mWindow->MouseUp(2220, 1050);
  // Not from inside the editor's event handling: the host may close the
  // editor in its answer. The next tick asks.
  EXPECT_EQ(mHost.mResizeRequests, 0);
  mKest->OnTimer();
  EXPECT_EQ(mHost.mResizeRequests, 1);
  EXPECT_EQ(mHost.mLastResizeWidth, 1680u);
  EXPECT_EQ(mHost.mLastResizeHeight, 1065u);
  // A host may ask for the size itself after the request, so get_size has to give the same
  // numbers.
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(mGui->get_size(mPlugin, &w, &h));
  EXPECT_EQ(w, 1680u);
  EXPECT_EQ(h, 1065u);
}

} // namespace
} // namespace kest::test
