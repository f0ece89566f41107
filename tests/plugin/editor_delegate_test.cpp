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

class Knob : public IKnobControlBase {
public:
  Knob(const IRECT& r, int param) : IKnobControlBase(r, param) {}
  void Draw(IGraphics& g) override { g.FillRoundRect(IColor{200, 200, 200, 255}, mRECT, 0.f); }
};

class EditorDelegateTest : public ::testing::Test {
protected:
  TestHost host;
  Kest* kest = nullptr;
  const clap_plugin* plugin = nullptr;
  const clap_plugin_params* params = nullptr;
  const clap_plugin_gui* gui = nullptr;
  std::unique_ptr<HeadlessWindow> window;

  void SetUp() override {
    kest = new Kest(nullptr, host.Host());
    plugin = kest->GetClapPlugin();
    ASSERT_TRUE(plugin->init(plugin));
    params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    // A stand-in editor: three knobs tagged as the program tags them.
    kest->mMakeGraphicsFunc = [](IGEditorDelegate& d) {
      return std::make_unique<IGraphics>(d, 1120, 710, 60, 1.f);
    };
    kest->mLayoutFunc = [](IGraphics& g) {
      g.AttachControl(new Knob({0, 0, 100, 100}, kInGain), 200 + kInGain);
      g.AttachControl(new Knob({100, 0, 200, 100}, kThreshold), 200 + kThreshold);
      g.AttachControl(new Knob({200, 0, 300, 100}, kCeiling), 200 + kCeiling);
      g.SetScaleConstraints(0.65f, 1.5f);
      g.AttachCornerResizer(EUIResizerMode::Scale, false, {0, 0, 0, 10}, {0, 0, 0, 255},
                            {0, 0, 0, 255}, 20.f);
    };
    window = std::make_unique<HeadlessWindow>(*kest);
    ASSERT_NE(window->Open(), nullptr);
  }
  void TearDown() override {
    window.reset();
    plugin->destroy(plugin);
  }

  double ControlValue(int param) {
    return kest->GetUI()->GetControlWithTag(200 + param)->GetValue();
  }

  std::vector<OutputEvents::Event> Flush(const InputEvents* in = nullptr) {
    OutputEvents out;
    params->flush(plugin, in ? in->List() : nullptr, out.List());
    return out.events;
  }
};

TEST_F(EditorDelegateTest, OpenPushesValuesAndHostChangesArriveAtTheTick) {
  EXPECT_DOUBLE_EQ(ControlValue(kInGain), kest->GetParam(kInGain)->GetNormalized());
  InputEvents in;
  in.AddParamValue(kInGain, 0.25);
  Flush(&in);
  EXPECT_NE(ControlValue(kInGain), 0.25);
  kest->OnTimer();
  EXPECT_DOUBLE_EQ(ControlValue(kInGain), 0.25);
  EXPECT_TRUE(window->Frame());
}

TEST_F(EditorDelegateTest, DragReachesTheHostAsOneGesture) {
  window->MouseDown(50, 50);
  window->MouseMove(50, 30);
  window->MouseUp(50, 30);
  const auto events = Flush();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& e : events)
    EXPECT_EQ(e.paramId, static_cast<clap_id>(kInGain));
  EXPECT_DOUBLE_EQ(kest->GetParam(kInGain)->GetNormalized(), ControlValue(kInGain));
}

TEST_F(EditorDelegateTest, LinkedEditMovesThePartnersControl) {
  kest->GetParam(kConstantGain)->Set(1.0);
  const double ceilingBefore = ControlValue(kCeiling);
  window->Wheel(150, 50, -10.f);
  EXPECT_NE(ControlValue(kCeiling), ceilingBefore);
  EXPECT_DOUBLE_EQ(ControlValue(kCeiling), kest->GetParam(kCeiling)->GetNormalized());
  EXPECT_DOUBLE_EQ(ControlValue(kThreshold), kest->GetParam(kThreshold)->GetNormalized());
}

TEST_F(EditorDelegateTest, CornerHandleAsksTheHostForTheNewSize) {
  window->MouseDown(1110, 700);
  window->MouseMove(2220, 1050);
  window->MouseUp(2220, 1050);
  EXPECT_EQ(host.resizeRequests, 1);
  EXPECT_EQ(host.lastResizeWidth, 1680u);
  EXPECT_EQ(host.lastResizeHeight, 1065u);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(plugin, &w, &h));
  EXPECT_EQ(w, 1680u);
  EXPECT_EQ(h, 1065u);
}

} // namespace
} // namespace kest::test
