// The editor's size as a host meets it, through the loaded module in real
// windows (X11 natively, Win32 under Windows or wine): after every call,
// get_size is the size the window system reports for the editor's window,
// at every screen scale, before the window exists, while it is hidden, while
// the host resizes it and while the user drags its corner.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/editor/headless_window.h"
#include "framework/graphics/png_codec.h"
#include "plugin/kest.h"
#include "support/clap_test_host.h"
#include "support/window_system.h"

// After the plug-in's headers: Xlib's macros clash with their names.
#include "host/editor_host_test.h"
#include "host/host_window.h"

namespace kest::test {
namespace {

struct Size {
  uint32_t w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.w << " x " << s.h;
}

// The editor's size at draw scale 1 on a screen of the given scale.
Size Natural(double screenScale) {
  return {static_cast<uint32_t>(std::lround(1120 * screenScale)),
          static_cast<uint32_t>(std::lround(710 * screenScale))};
}

class GuiSizingTest : public EditorHostTest {
public: // the cases reach the fixture through a reference
  void SetUp() override {
    mHost.mOfferPosixFdSupport = true;
    EditorHostTest::SetUp();
    if (HasFatalFailure())
      return;
    if (!mParent.Valid())
      KEST_SKIP_WITHOUT_WINDOWS("no window system (the test command runs these under xvfb-run)");
  }
  void Make() {
    mHost.mResizeRequests = 0;
    EditorHostTest::Make();
  }
  bool Create() { return mGui->create(mPlugin, kApi, false); }
  bool SetParent() {
    clap_window w;
    mParent.Fill(w);
    return mGui->set_parent(mPlugin, &w);
  }
  Size GetSize() const {
    Size s;
    EXPECT_TRUE(mGui->get_size(mPlugin, &s.w, &s.h));
    return s;
  }
  Size Adjust(Size s) const {
    EXPECT_TRUE(mGui->adjust_size(mPlugin, &s.w, &s.h));
    return s;
  }
  void Pump(int rounds = 3) { mParent.Pump(mHost, mPlugin, rounds); }
  // The editor's window as the window system has it; 0 x 0 when none.
  Size Window() const {
    const auto kids = mParent.Children();
    if (kids.empty())
      return {};
    int w = 0, h = 0;
    HostWindow::Size(kids[0], w, h);
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  // get_size is the window's size, when there is a window; either way a
  // size the editor takes exactly.
  void ExpectOneTruth(const std::string& where) {
    SCOPED_TRACE(where);
    const Size told = GetSize();
    EXPECT_EQ(Adjust(told), told);
    if (!mParent.Children().empty()) {
      Pump(1);
      EXPECT_EQ(Window(), told);
    }
  }

  HostWindow mParent;
};

struct Sequence {
  const char* what;
  std::function<void(GuiSizingTest&, double scale)> run;
};

TEST_F(GuiSizingTest, HostSequencesAtEveryScreenScaleAgreeWithTheWindow) {
  using T = GuiSizingTest;
  const std::vector<Sequence> sequences = {
      {"create, set_scale, can_resize, get_size, adjust_size, set_parent, show",
       [](T& t, double s) {
         ASSERT_TRUE(t.Create());
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, s));
         EXPECT_TRUE(t.mGui->can_resize(t.mPlugin));
         EXPECT_EQ(t.GetSize(), Natural(s));
         t.ExpectOneTruth("before set_parent");
         ASSERT_TRUE(t.SetParent());
         EXPECT_TRUE(t.mGui->show(t.mPlugin)); // open and shown
         t.ExpectOneTruth("open");
         EXPECT_EQ(t.Window(), Natural(s));
         // What the host was told holds.
         EXPECT_EQ(t.mHost.mResizeRequests, 0)
             << t.mHost.mLastResizeWidth << " x " << t.mHost.mLastResizeHeight;
       }},
      {"set_size before set_parent is the size the window opens with",
       [](T& t, double s) {
         ASSERT_TRUE(t.Create());
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, s));
         const Size asked = t.Adjust({static_cast<uint32_t>(1500 * s), 2000});
         ASSERT_TRUE(t.mGui->set_size(t.mPlugin, asked.w, asked.h));
         EXPECT_EQ(t.GetSize(), asked);
         ASSERT_TRUE(t.SetParent());
         t.ExpectOneTruth("open");
         EXPECT_EQ(t.Window(), asked);
         EXPECT_EQ(t.mHost.mResizeRequests, 0);
       }},
      {"set_size while hidden is the size show opens with",
       [](T& t, double s) {
         ASSERT_TRUE(t.Create());
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, s));
         ASSERT_TRUE(t.SetParent());
         ASSERT_TRUE(t.mGui->hide(t.mPlugin));
         const Size asked = t.Adjust({static_cast<uint32_t>(800 * s), 10000});
         ASSERT_TRUE(t.mGui->set_size(t.mPlugin, asked.w, asked.h));
         EXPECT_EQ(t.GetSize(), asked);
         ASSERT_TRUE(t.mGui->show(t.mPlugin));
         t.ExpectOneTruth("shown");
         EXPECT_EQ(t.Window(), asked);
       }},
      {"set_scale while hidden and before the first opening is kept across hide and show",
       [](T& t, double s) {
         ASSERT_TRUE(t.Create());
         ASSERT_TRUE(t.SetParent());
         ASSERT_TRUE(t.mGui->hide(t.mPlugin));
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, s));
         EXPECT_EQ(t.GetSize(), Natural(s));
         ASSERT_TRUE(t.mGui->show(t.mPlugin));
         t.ExpectOneTruth("shown");
         EXPECT_EQ(t.Window(), Natural(s));
         ASSERT_TRUE(t.mGui->hide(t.mPlugin));
         ASSERT_TRUE(t.mGui->show(t.mPlugin));
         t.ExpectOneTruth("shown again");
         EXPECT_EQ(t.Window(), Natural(s));
       }},
      {"set_scale on the open editor, then a host resize",
       [](T& t, double s) {
         ASSERT_TRUE(t.Create());
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, 1.0));
         ASSERT_TRUE(t.SetParent());
         ASSERT_TRUE(t.mGui->set_scale(t.mPlugin, s));
         t.ExpectOneTruth("rescaled");
         EXPECT_EQ(t.Window(), Natural(s));
         ASSERT_TRUE(t.mGui->set_size(t.mPlugin, 1400, 887));
         t.ExpectOneTruth("resized");
       }},
  };
  for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    for (const Sequence& q : sequences) {
      SCOPED_TRACE(std::string(q.what) + " at " + std::to_string(scale));
      Make();
      q.run(*this, scale);
      Destroy();
      EXPECT_TRUE(mParent.Children().empty());
    }
  }
}

TEST_F(GuiSizingTest, SetSizeAtScreenScaleOneTakesTheSmallerRatio) {
  Make();
  ASSERT_TRUE(Create());
  ASSERT_TRUE(mGui->set_scale(mPlugin, 1.0));
  ASSERT_TRUE(SetParent());
  ASSERT_TRUE(mGui->set_size(mPlugin, 1400, 887));
  EXPECT_EQ(GetSize(), (Size{1399, 887}));
  Pump();
  EXPECT_EQ(Window(), (Size{1399, 887}));
}

// Every width a host's drag may pass, through adjust_size and then set_size:
// the window takes exactly the adjusted size (rounding and truncating once
// disagreed by a pixel for most widths).
TEST_F(GuiSizingTest, EveryAdjustedSizeIsTheWindowsSizeAfterSetSize) {
  for (const double scale : {1.0, 1.25, 2.0}) {
    Make();
    ASSERT_TRUE(Create());
    ASSERT_TRUE(mGui->set_scale(mPlugin, scale));
    ASSERT_TRUE(SetParent());
    int wrong = 0;
    for (uint32_t width = 600; width <= 1800; ++width) {
      // A height in proportion, and one so large that the width rules.
      for (const uint32_t height : {(width * 710 + 560) / 1120, 100000u}) {
        const Size adjusted = Adjust({width, height});
        ASSERT_TRUE(mGui->set_size(mPlugin, adjusted.w, adjusted.h));
        const Size told = GetSize();
        int ww = 0, wh = 0;
        HostWindow::Size(mParent.Children().at(0), ww, wh);
        const Size shown{static_cast<uint32_t>(ww), static_cast<uint32_t>(wh)};
        // At a whole screen scale, whole logical pixels: a host that lays
        // out in logical pixels (Qt at 200 %) can give the size exactly.
        const bool whole = scale != 2.0 || (adjusted.w % 2 == 0 && adjusted.h % 2 == 0);
        if ((told != adjusted || shown != adjusted || !whole) && ++wrong <= 5)
          ADD_FAILURE() << "scale " << scale << ": adjusted " << adjusted << ", get_size " << told
                        << ", window " << shown;
      }
    }
    EXPECT_EQ(wrong, 0) << "scale " << scale;
    Destroy();
  }
}

// A host that sets the size the editor asks for from inside request_resize,
// as many do: the corner drag and the host's set_size agree to the pixel.
TEST_F(GuiSizingTest, CornerDragWithAHostThatSetsTheSizeAtOnce) {
  for (const double scale : {1.0, 1.25}) {
    SCOPED_TRACE(scale);
    Make();
    int answered = 0;
    mHost.mOnResizeRequest = [&](uint32_t w, uint32_t h) {
      ++answered;
      EXPECT_TRUE(mGui->set_size(mPlugin, w, h));
      EXPECT_EQ(GetSize(), (Size{w, h}));
    };
    ASSERT_TRUE(Create());
    ASSERT_TRUE(mGui->set_scale(mPlugin, scale));
    ASSERT_TRUE(SetParent());
    Pump();
    const auto child = mParent.Children().at(0);
    const Size start = GetSize();
    const int x0 = static_cast<int>(start.w) - 6, y0 = static_cast<int>(start.h) - 6;
    HostWindow::Press(child, x0, y0);
    Pump(2);
    // Outwards, inwards past the lower limit and out again, in uneven steps.
    for (const double k : {1.07, 1.13, 1.21, 1.3, 1.37, 0.9, 0.6, 0.93, 1.111}) {
      HostWindow::Drag(child, static_cast<int>(x0 * k), static_cast<int>(y0 * k * 1.01));
      Pump(2);
      ExpectOneTruth("drag " + std::to_string(k));
      EXPECT_EQ(GetSize(), (Size{mHost.mLastResizeWidth, mHost.mLastResizeHeight}));
    }
    HostWindow::Release(child, 0, 0);
    Pump();
    EXPECT_GE(answered, 5);
    ExpectOneTruth("released");
    mHost.mOnResizeRequest = nullptr;
    Destroy();
  }
}

TEST_F(GuiSizingTest, ScreenScalesBeyondWhatDesktopsOfferAreRefused) {
  Make();
  ASSERT_TRUE(Create());
  for (const double s : {0.49, 0.25, 1e-9, 4.01, 8.0, 100.0})
    EXPECT_FALSE(mGui->set_scale(mPlugin, s)) << s;
  EXPECT_TRUE(mGui->set_scale(mPlugin, 1.0));
  EXPECT_EQ(GetSize(), Natural(1.0));
  ASSERT_TRUE(SetParent());
  for (const double s : {0.5, 4.0}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(mGui->set_scale(mPlugin, s));
    EXPECT_EQ(GetSize(), Natural(s));
    ExpectOneTruth("at a limit");
    // Refused values leave the scale as it was.
    EXPECT_FALSE(mGui->set_scale(mPlugin, s < 1.0 ? 0.4 : 4.5));
    EXPECT_EQ(GetSize(), Natural(s));
  }
  // The largest editor the bounds allow: 4 times 1.5 times the canvas.
  const Size largest = Adjust({100000, 100000});
  EXPECT_EQ(largest, (Size{6720, 4260}));
  ASSERT_TRUE(mGui->set_size(mPlugin, largest.w, largest.h));
  ExpectOneTruth("largest");
}

// The last pixel row and column are the editor's: they equal the same
// instance drawn without a window, where the canvas overhangs the window
// by a fraction of a pixel (1400 x 888 at 1.25) or fits it exactly. With
// KEST_EDITOR_PNG_DIR set, the host window's corner of the editor is written
// there to look at (2240 x 1420 needs a screen that large).
TEST_F(GuiSizingTest, TheEditorsLastRowAndColumnAreDrawn) {
  int screenW = 0, screenH = 0;
  HostWindow::ScreenSize(screenW, screenH);
  for (const double scale : {1.25, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    const Size natural = Natural(scale);
    if (static_cast<int>(natural.w) + 40 > screenW || static_cast<int>(natural.h) + 40 > screenH)
      continue; // pixels off the screen cannot be read back
    mParent.Resize(static_cast<int>(natural.w) + 40, static_cast<int>(natural.h) + 40);
    Make();
    ASSERT_TRUE(Create());
    ASSERT_TRUE(mGui->set_scale(mPlugin, scale));
    ASSERT_TRUE(SetParent());
    Pump(4);
    const Size size = GetSize();
    ASSERT_EQ(Window(), size);
    const auto shown = HostWindow::Pixels(mParent.Children().at(0), static_cast<int>(size.w),
                                          static_cast<int>(size.h));
    ASSERT_FALSE(shown.empty());

    TestHost otherHost;
    Kest reference(mModule.Factory()->get_plugin_descriptor(mModule.Factory(), 0),
                   otherHost.Host());
    iplug::igraphics::HeadlessWindow headless(reference);
    ASSERT_NE(headless.Open(static_cast<float>(scale)), nullptr);
    headless.Frame();
    const auto& expected = headless.Pixels();
    ASSERT_EQ(expected.Width(), static_cast<int>(size.w));
    ASSERT_EQ(expected.Height(), static_cast<int>(size.h));
    const auto differs = [&](uint32_t x, uint32_t y) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(shown[(size_t(y) * size.w + x) * 3 + c]) -
                     int(expected.Pixel(static_cast<int>(x), static_cast<int>(y))[c])) > 2)
          return true;
      return false;
    };
    int dark = 0, wrong = 0;
    for (uint32_t x = 0; x < size.w; ++x)
      for (uint32_t y : {size.h - 1, size.h - 2}) {
        wrong += differs(x, y);
        const uint8_t* p = expected.Pixel(static_cast<int>(x), static_cast<int>(y));
        dark += p[0] + p[1] + p[2] < 6; // the clear colour: nothing drawn there
      }
    for (uint32_t y = 0; y < size.h; ++y)
      for (uint32_t x : {size.w - 1, size.w - 2}) {
        wrong += differs(x, y);
        const uint8_t* p = expected.Pixel(static_cast<int>(x), static_cast<int>(y));
        dark += p[0] + p[1] + p[2] < 6;
      }
    EXPECT_EQ(wrong, 0);
    // The corner handle's triangle is black at alpha 10 over the panel: a
    // few pixels of the last column may be nearly black, no whole edge.
    EXPECT_LT(dark, 40);
    if (const char* dir = std::getenv("KEST_EDITOR_PNG_DIR")) {
      // The host window around the editor's corner: host white beyond it.
      const int w = static_cast<int>(size.w) + 24, h = static_cast<int>(size.h) + 24;
      const auto around = HostWindow::Pixels(mParent.Handle(), w, h);
      iplug::igraphics::Pixmap png(w, h);
      for (int y = 0; y < h && !around.empty(); ++y)
        for (int x = 0; x < w; ++x) {
          std::uint8_t* o = png.Row(y) + x * 4;
          const std::uint8_t* i = &around[(static_cast<size_t>(y) * w + x) * 3];
          o[0] = i[0], o[1] = i[1], o[2] = i[2], o[3] = 255;
        }
      iplug::igraphics::WritePngFile(png, std::string(dir) + "/editor_in_host_" +
                                              std::to_string(size.w) + "x" +
                                              std::to_string(size.h) + ".png");
    }
    Destroy();
  }
}

} // namespace
} // namespace kest::test
