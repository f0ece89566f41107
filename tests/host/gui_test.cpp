// The module's editor extension as a host meets it (its sizes without a
// window are in process_test.cpp): its editor in a real child window of a real host window (X11 on
// Linux, Win32 under Windows or wine), with real input and its pixels read back.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/editor/headless_window.h"
#include "plugin/kest.h"
#include "support/clap_test_host.h"
#include "support/window_system.h"

// After the plug-in's headers: Xlib's macros clash with their names.
#include "host/editor_host_test.h"
#include "host/host_window.h"

namespace kest::test {
namespace {

// The largest difference of a colour channel between a window's RGB pixels
// and a rendering of the same size.
int LargestDifference(const std::vector<std::uint8_t>& shown,
                      const iplug::igraphics::Pixmap& expected) {
  if (shown.size() != size_t(expected.Width()) * size_t(expected.Height()) * 3)
    return 999;
  int worst = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(shown[(size_t(y) * expected.Width() + x) * 3 + c]) -
                                         int(expected.Pixel(x, y)[c])));
  return worst;
}

class GuiTest : public EditorHostTest {
protected:
  void SetUp() override {
    mHost.mOfferPosixFdSupport = true;
    EditorHostTest::SetUp();
  }
  bool Open(const HostWindow& parent) {
    clap_window w;
    parent.Fill(w);
    return mGui->create(mPlugin, kApi, false) && mGui->set_parent(mPlugin, &w);
  }
  void Size(uint32_t& w, uint32_t& h) { ASSERT_TRUE(mGui->get_size(mPlugin, &w, &h)); }
};

TEST_F(GuiTest, WindowSystemsAndHints) {
  Make();
  EXPECT_TRUE(mGui->is_api_supported(mPlugin, kApi, false));
  EXPECT_FALSE(mGui->is_api_supported(mPlugin, kApi, true));
  EXPECT_FALSE(mGui->is_api_supported(mPlugin, CLAP_WINDOW_API_COCOA, false));
  const char* api = nullptr;
  bool floating = false;
  EXPECT_FALSE(mGui->get_preferred_api(mPlugin, &api, &floating));
  EXPECT_TRUE(mGui->can_resize(mPlugin));
  clap_gui_resize_hints hints;
  ASSERT_TRUE(mGui->get_resize_hints(mPlugin, &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
  EXPECT_TRUE(hints.preserve_aspect_ratio);
  EXPECT_EQ(hints.aspect_ratio_width, 1120u);
  EXPECT_EQ(hints.aspect_ratio_height, 710u);
}

TEST_F(GuiTest, OpenWindowFollowsSetSizeAndHideShowKeepsIt) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system (the test command runs these under xvfb-run)");
  Make();
  ASSERT_TRUE(Open(parent));
  ASSERT_EQ(parent.Children().size(), 1u);
  EXPECT_TRUE(mGui->show(mPlugin)); // open and shown already
  ASSERT_EQ(parent.Children().size(), 1u);
  EXPECT_TRUE(mGui->set_scale(mPlugin, 1.0));
  EXPECT_TRUE(mGui->set_size(mPlugin, 1400, 887));
  uint32_t w = 0, h = 0;
  Size(w, h);
  EXPECT_EQ(w, 1399u);
  EXPECT_EQ(h, 887u);
  parent.Pump(mHost, mPlugin);
  int ww = 0, wh = 0;
  HostWindow::Size(parent.Children().at(0), ww, wh);
  EXPECT_EQ(ww, 1399);
  EXPECT_EQ(wh, 887);

  EXPECT_TRUE(mGui->hide(mPlugin));
  EXPECT_TRUE(parent.Children().empty());
  EXPECT_TRUE(mGui->show(mPlugin));
  ASSERT_EQ(parent.Children().size(), 1u);
  parent.Pump(mHost, mPlugin);
  HostWindow::Size(parent.Children().at(0), ww, wh);
  EXPECT_EQ(ww, 1399);
  EXPECT_EQ(wh, 887);
  Size(w, h);
  EXPECT_EQ(w, 1399u);

  mGui->destroy(mPlugin);
  EXPECT_TRUE(parent.Children().empty());
  EXPECT_FALSE(mGui->show(mPlugin));
}

TEST_F(GuiTest, PixelsEqualTheHeadlessRenderingOfTheSameInstance) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  Make();
  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  const auto child = parent.Children().at(0);
  const std::vector<std::uint8_t> shown = HostWindow::Pixels(child, 1120, 710);
  ASSERT_FALSE(shown.empty());

  // The same plug-in code in this process, drawn without a window.
  TestHost otherHost;
  Kest reference(mModule.Factory()->get_plugin_descriptor(mModule.Factory(), 0), otherHost.Host());
  iplug::igraphics::HeadlessWindow headless(reference);
  ASSERT_NE(headless.Open(1.f), nullptr);
  headless.Frame();
  const auto& expected = headless.Pixels();
  ASSERT_EQ(expected.Width(), 1120);
  EXPECT_LE(LargestDifference(shown, expected), 2);
}

// Real presses on the editor's window reach the host as gestures that each
// carry the parameter's value: a click that does not move the dial sends
// the value it has (a host reads a gesture without one as the minimum), a
// drag its values, and each press of a double-click one value.
TEST_F(GuiTest, EveryGestureFromTheWindowCarriesTheValue) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  Make();
  const auto* params =
      static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
  ASSERT_NE(params, nullptr);
  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  const auto editor = parent.Children().at(0);
  auto gestures = [&](clap_id id) {
    parent.Pump(mHost, mPlugin);
    OutputEvents out;
    params->flush(mPlugin, NoInputEvents(), out.List());
    return GestureValues(out.mEvents, id);
  };
  auto value = [&](clap_id id) {
    double v = -1.0;
    EXPECT_TRUE(params->get_value(mPlugin, id, &v));
    return v;
  };

  // "In Gain" (parameter 0) at its default, normalized 0.4.
  HostWindow::Press(editor, 131, 534);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Release(editor, 131, 534);
  auto seen = gestures(0);
  ASSERT_TRUE(seen.has_value());
  ASSERT_EQ(seen->size(), 1u);
  ASSERT_EQ(seen->at(0).size(), 1u);
  EXPECT_NEAR(seen->at(0)[0], 0.4, 1e-12);

  // "Out Gain" (parameter 2) dragged up.
  HostWindow::Press(editor, 461, 541);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Drag(editor, 461, 521);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Drag(editor, 461, 501);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Release(editor, 461, 501);
  seen = gestures(2);
  ASSERT_TRUE(seen.has_value());
  ASSERT_EQ(seen->size(), 1u);
  ASSERT_FALSE(seen->at(0).empty());
  EXPECT_GT(seen->at(0).back(), 0.5);
  EXPECT_NEAR(seen->at(0).back(), value(2), 1e-12);

  // A double-click on "Release" (parameter 6): each press has a gesture of
  // its own, each with one value: the value before, then the default.
  HostWindow::DoubleClick(editor, 1009, 520);
  seen = gestures(6);
  ASSERT_TRUE(seen.has_value());
  ASSERT_EQ(seen->size(), 2u);
  for (const auto& values : *seen) {
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 14.0 / 99.0, 1e-12);
  }
}

TEST_F(GuiTest, CornerDragAsksTheHostForTheEditorsNewSize) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  Make();
  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  const auto child = parent.Children().at(0);
  // From inside the 20-pixel handle to 1.25 times as far from the corner.
  HostWindow::Press(child, 1112, 704);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Drag(child, 1390, 880);
  parent.Pump(mHost, mPlugin, 2);
  HostWindow::Release(child, 1390, 880);
  parent.Pump(mHost, mPlugin);
  ASSERT_GE(mHost.mResizeRequests, 1);
  // The scale follows min(1390 / 1112, 880 / 704) = 1.25: round(1120 x 1.25)
  // by round(710 x 1.25), the half away from zero.
  EXPECT_EQ(mHost.mLastResizeWidth, 1400u);
  EXPECT_EQ(mHost.mLastResizeHeight, 888u);
  uint32_t w = 0, h = 0;
  Size(w, h);
  EXPECT_EQ(w, 1400u);
  EXPECT_EQ(h, 888u);

  HostWindow::DoubleClick(child, 1395, 880);
  parent.Pump(mHost, mPlugin);
  EXPECT_EQ(mHost.mLastResizeWidth, 1120u);
  EXPECT_EQ(mHost.mLastResizeHeight, 710u);
}

// A strict host learns the plug-in's extensions only after init and refuses
// any timer or descriptor before (the reference host ends the process); a
// closed editor registers nothing. The editor then opens with its timers
// and closes without them.
TEST_F(GuiTest, AStrictHostLoadsKestAndOpensItsEditor) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  mHost.mRefuseRegistration = true;
  Make();
  EXPECT_EQ(mHost.mRefusedRegistrations, 0);
  mHost.mRefuseRegistration = false;
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_TRUE(mHost.mFds.empty());

  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  ASSERT_EQ(parent.Children().size(), 1u);
#ifndef _WIN32
  EXPECT_EQ(mHost.mTimers.size(), 1u); // the 20 ms tick, which draws the frame too
  EXPECT_EQ(mHost.mFds.size(), 1u);
#endif
  EXPECT_TRUE(mGui->hide(mPlugin));
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(mHost.mRefusedRegistrations, 0);
}

// Host changes of a parameter while the editor is closed, more than the
// host-to-editor ring holds: the reopened editor shows the last value, as
// the same instance drawn without a window does.
TEST_F(GuiTest, ChangesWhileClosedShowTheirLastValueAtReopening) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  HostWindow::PointerAway();
  Make();
  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  ASSERT_TRUE(mGui->hide(mPlugin));

  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 32, 256));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  AudioBuffers buffers(2, 2, 256, false);
  InputEvents events;
  constexpr int kChanges = 600;      // the ring holds 512
  for (int i = 0; i < kChanges; ++i) // "In Gain" from its minimum to its maximum
    events.AddParamValue(0, double(i) / double(kChanges - 1));
  buffers.Process(mPlugin, 256, events.List());
  mPlugin->stop_processing(mPlugin);

  ASSERT_TRUE(mGui->show(mPlugin));
  parent.Pump(mHost, mPlugin, 8);
  const auto child = parent.Children().at(0);
  const std::vector<std::uint8_t> shown = HostWindow::Pixels(child, 1120, 710);
  ASSERT_FALSE(shown.empty());

  TestHost otherHost;
  Kest reference(mModule.Factory()->get_plugin_descriptor(mModule.Factory(), 0), otherHost.Host());
  reference.GetParam(0)->SetNormalized(1.0);
  iplug::igraphics::HeadlessWindow headless(reference);
  ASSERT_NE(headless.Open(1.f), nullptr);
  headless.Frame();
  const auto& expected = headless.Pixels();
  EXPECT_LE(LargestDifference(shown, expected), 2);
}

// The editor exists for any host that asks, also one that offers nothing
// (a host's scan instance). An instance that would open it without any
// timer refuses at create and says why in the host's log; nothing floats.
TEST_F(GuiTest, AScanHostIsToldTheEditorExistsAndCreateRefusesWhatCannotWork) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  TestHost scan;
  scan.mOfferLog = scan.mOfferThreadCheck = scan.mOfferParams = false;
  scan.mOfferLatency = scan.mOfferGui = false;
  const clap_plugin* p = mModule.Create(scan);
  ASSERT_NE(p, nullptr);
  const auto* gui = static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->is_api_supported(p, kApi, false));
  EXPECT_FALSE(gui->is_api_supported(p, kApi, true));
  p->destroy(p);

  // Everything but the timer support.
  mHost.mOfferTimerSupport = false;
  Make();
  EXPECT_TRUE(mGui->is_api_supported(mPlugin, kApi, false));
  EXPECT_FALSE(mGui->create(mPlugin, kApi, true)) << "floating";
  clap_window w;
  parent.Fill(w);
#ifdef _WIN32
  // The system's own timer serves: the editor opens.
  EXPECT_TRUE(mGui->create(mPlugin, kApi, false));
  EXPECT_TRUE(mGui->set_parent(mPlugin, &w));
  EXPECT_EQ(parent.Children().size(), 1u);
  EXPECT_TRUE(mHost.mLogs.empty());
#else
  EXPECT_FALSE(mGui->create(mPlugin, kApi, false));
  ASSERT_EQ(mHost.mLogs.size(), 1u);
  EXPECT_EQ(mHost.mLogs[0], "The editor needs the host's timer support (clap.timer-support), "
                            "which this host does not offer");
  EXPECT_FALSE(mGui->set_parent(mPlugin, &w));
  EXPECT_FALSE(mGui->show(mPlugin));
  EXPECT_TRUE(parent.Children().empty());
#endif
}

// A host may answer request_resize, which the editor makes after a drag of
// its corner, by hiding, destroying, re-parenting or resizing the editor at
// once. None of it may meet freed state (the sanitizer build runs this), and
// the editor is in the state the host's call left it in.
TEST_F(GuiTest, AHostThatChangesTheEditorInsideRequestResize) {
  HostWindow other, parent; // the editor's first parent on top, where the pointer goes
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  struct Case {
    const char* answer;
    std::function<void()> call;
    size_t inParent, inOther;
  };
  clap_window otherWindow;
  other.Fill(otherWindow);
  const Case cases[] = {
      {"hide", [&] { mGui->hide(mPlugin); }, 0, 0},
      {"destroy", [&] { mGui->destroy(mPlugin); }, 0, 0},
      {"set_parent", [&] { mGui->set_parent(mPlugin, &otherWindow); }, 0, 1},
      {"set_size",
       [&] { mGui->set_size(mPlugin, mHost.mLastResizeWidth, mHost.mLastResizeHeight); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Make();
    ASSERT_TRUE(Open(parent));
    parent.Pump(mHost, mPlugin);
    int answered = 0;
    mHost.mOnResizeRequest = [&](uint32_t, uint32_t) {
      if (answered++ == 0)
        c.call();
    };
    const auto child = parent.Children().at(0);
    HostWindow::Press(child, 1112, 704);
    parent.Pump(mHost, mPlugin, 2);
    HostWindow::Drag(child, 1390, 880);
    parent.Pump(mHost, mPlugin, 2);
    HostWindow::Release(child, 1390, 880);
    parent.Pump(mHost, mPlugin);
    other.Pump(mHost, mPlugin);
    mHost.mOnResizeRequest = nullptr;
    EXPECT_GE(answered, 1);
    EXPECT_EQ(parent.Children().size(), c.inParent);
    EXPECT_EQ(other.Children().size(), c.inOther);
    // get_size is the window's size, whichever window there is.
    const auto shown = c.inParent ? parent.Children() : other.Children();
    if (!shown.empty()) {
      uint32_t w = 0, h = 0;
      Size(w, h);
      int ww = 0, wh = 0;
      HostWindow::Size(shown.at(0), ww, wh);
      EXPECT_EQ(int(w), ww);
      EXPECT_EQ(int(h), wh);
    }
    // And it goes on working: shown again, hidden, destroyed.
    if (std::string(c.answer) == "destroy") {
      ASSERT_TRUE(Open(parent));
    } else {
      EXPECT_TRUE(mGui->show(mPlugin));
    }
    parent.Pump(mHost, mPlugin);
    EXPECT_TRUE(mGui->hide(mPlugin));
    mGui->destroy(mPlugin);
    EXPECT_TRUE(parent.Children().empty());
    EXPECT_TRUE(other.Children().empty());
    EXPECT_TRUE(mHost.mTimers.empty());
    Destroy();
  }
  HostWindow::PointerAway();
}

#ifndef _WIN32
// Keys typed with the pointer over the editor belong to the host (its space
// bar starts playback) unless the editor's text entry is open; then digits
// and Enter reach the entry, and the host's window sees none of them. The
// Win32 window does the same (gui_win32_test.cpp).
TEST_F(GuiTest, KeysOverTheEditorReachTheHostUnlessTheTextEntryIsOpen) {
  HostWindow parent;
  if (!parent.Valid())
    KEST_SKIP_WITHOUT_WINDOWS("no window system");
  parent.SelectKeys();
  Make();
  ASSERT_TRUE(Open(parent));
  parent.Pump(mHost, mPlugin);
  const auto child = parent.Children().at(0);
  HostWindow::MoveTo(child, 500, 200);
  parent.KeyPresses();
  HostWindow::Type(XK_space);
  parent.Pump(mHost, mPlugin);
  EXPECT_EQ(parent.KeyPresses(), 1);

  // A click on the threshold dial's value strip opens its text entry.
  HostWindow::Press(child, 679, 611);
  HostWindow::Release(child, 679, 611);
  parent.Pump(mHost, mPlugin);
  for (KeySym key : {XK_minus, XK_1, XK_0, XK_Return}) {
    HostWindow::Type(key);
    parent.Pump(mHost, mPlugin, 2);
  }
  EXPECT_EQ(parent.KeyPresses(), 0);
  const auto* params =
      static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
  double expected = 0.0, value = 0.0;
  ASSERT_TRUE(params->text_to_value(mPlugin, 4, "-10", &expected));
  ASSERT_TRUE(params->get_value(mPlugin, 4, &value));
  EXPECT_NEAR(value, expected, 1e-9);

  // Closed by Enter: the keys are the host's again.
  HostWindow::Type(XK_space);
  parent.Pump(mHost, mPlugin);
  EXPECT_EQ(parent.KeyPresses(), 1);
  HostWindow::PointerAway();
}
#endif

} // namespace
} // namespace kest::test
