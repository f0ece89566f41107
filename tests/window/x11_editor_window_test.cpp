// The editor in a real X11 window under a real top-level window, driven as a
// host drives it: the host's timers and file descriptors, real input through
// XTest, pixels read back from the server.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "framework/editor/headless_window.h"
#include "framework/editor/icontrol.h"
#include "framework/plug/iplug_clap.h"
#include "support/clap_test_host.h"
#include "support/window_system.h"

// After the framework's headers: Xlib's macros (None, Bool) clash with names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// A two-state switch that fills its box in one of two colours, with a round
// mark whose edge is anti-aliased.
class Swatch final : public iplug::igraphics::ISwitchControlBase {
public:
  Swatch(const IRECT& r, int param) : ISwitchControlBase(r, param, 2) {}
  void Draw(IGraphics& g) override {
    const bool on = GetValue() > 0.5;
    g.FillRoundRect(on ? IColor{247, 178, 66, 255} : IColor{69, 76, 65, 255}, mRECT, 6.f);
    g.FillCircle(IColor{233, 229, 217, 255}, mRECT.MW(), mRECT.MH(), 13.3f);
  }
};

class Backdrop final : public iplug::igraphics::IControl {
public:
  explicit Backdrop(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override {
    g.FillRoundRect(IColor{16, 20, 17, 255}, mRECT, 0.f);
    g.DrawLine(IColor{163, 194, 169, 255}, 10.f, 20.f, 390.f, 60.5f, 2.f);
  }
};

// Stripes that move left by whole pixels: each Step() slides the chart's
// area and draws only the columns that came in, as the analysis display's
// history does. Its stripes sit a third of a pixel off the grid, so their
// edges are anti-aliased.
class Chart final : public iplug::igraphics::IControl {
public:
  explicit Chart(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override {
    g.FillRoundRect(IColor{16, 20, 17, 255}, mRECT, 0.f);
    g.PathClipRegion(mRECT);
    for (int k = -1; k < static_cast<int>(mRECT.W() / 7.f) + 2; ++k) {
      const int stripe = k + mShift / 7;
      const float x = mRECT.l + 7.f * static_cast<float>(k) - static_cast<float>(mShift % 7) + 0.3f;
      g.DrawLine(stripe % 3 ? IColor{247, 178, 66, 255} : IColor{163, 194, 169, 255}, x,
                 mRECT.t + static_cast<float>(stripe % 5) * 4.f, x + 2.f, mRECT.b, 1.6f);
    }
    g.PathClipRegion();
  }
  // At scale 1: device pixels are canvas units.
  void Step(int dx) {
    mShift += dx;
    IGraphics& g = *GetUI();
    if (g.ScrollRect(*this, mRECT, dx))
      g.MarkRectDirty({mRECT.r - static_cast<float>(dx) - 4.f, mRECT.t, mRECT.r, mRECT.b});
    else
      SetDirty(false);
  }
  int mShift = 0;
};

const clap_plugin_descriptor* Descriptor() {
  static const char* features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
  static clap_plugin_descriptor d = {
      CLAP_VERSION_INIT, "test.gui", "Gui", "", "", "", "", "1.0", "", features};
  return &d;
}

iplug::Config GuiConfig() {
  iplug::Config c{};
  c.nParams = 1;
  c.channelIOStr = "2-2";
  c.pluginName = "Gui";
  c.plugHasUI = true;
  c.plugWidth = kWidth;
  c.plugHeight = kHeight;
  c.plugMinWidth = kWidth * 65 / 100;
  c.plugMaxWidth = kWidth * 3 / 2;
  c.plugMinHeight = kHeight * 65 / 100;
  c.plugMaxHeight = kHeight * 3 / 2;
  c.plugHostResize = true;
  return c;
}

// An instance that counts its editor hooks and lays out a backdrop, one
// switch on parameter 0 and the corner handle.
class GuiPlug final : public iplug::IPlugCLAP {
public:
  explicit GuiPlug(const clap_host* host) : IPlugCLAP(GuiConfig(), Descriptor(), host) {
    GetParam(0)->InitBool("Switch", false);
    mLayoutFunc = [this](IGraphics& ui) {
      mWindowAtLayout = GetEditorWindow() != nullptr;
      ui.SetScaleConstraints(0.65f, 1.5f);
      ui.AttachControl(new Backdrop(IRECT{0, 0, kWidth, kHeight}));
      ui.AttachControl(new Swatch(IRECT{40, 100, 160, 160}, 0), 200);
      ui.AttachControl(new Chart(IRECT{190, 90, 370, 180}), 300);
      ui.AttachCornerResizer(iplug::igraphics::EUIResizerMode::Scale, false, {0, 0, 0, 10},
                             {0, 0, 0, 255}, {0, 0, 0, 255}, 20.f);
    };
  }
  void OnUIOpen() override {
    ++mOpened;
    mWindowAtOpen = GetEditorWindow() != nullptr && GetUI() != nullptr;
    IPlugCLAP::OnUIOpen();
  }
  void OnUIClose() override { ++mClosed; }
  bool mWindowAtLayout = false;
  bool mWindowAtOpen = false;
  int mOpened = 0;
  int mClosed = 0;
};

class X11EditorWindow : public ::testing::Test {
protected:
  void SetUp() override {
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
      KEST_SKIP_WITHOUT_WINDOWS("no X server (the test command runs these under xvfb-run)");
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(mDisplay, &event, &error, &major, &minor));
    mParent = MakeParent();
    mHost.mOfferTimerSupport = true;
    mHost.mOfferPosixFdSupport = true;
  }

  void TearDown() override {
    for (auto* p : mPlugins)
      p->destroy(p);
    if (mDisplay) {
      for (::Window w : mParents)
        XDestroyWindow(mDisplay, w);
      XCloseDisplay(mDisplay);
    }
  }

  ::Window MakeParent() {
    const int screen = DefaultScreen(mDisplay);
    ::Window w = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 1000, 700, 0, 0,
                                     WhitePixel(mDisplay, screen));
    XMapWindow(mDisplay, w);
    XSync(mDisplay, False);
    mParents.push_back(w);
    return w;
  }

  GuiPlug* NewPlug(const clap_plugin** out) {
    auto* plug = new GuiPlug(mHost.Host());
    const clap_plugin* p = plug->GetClapPlugin();
    p->init(p);
    mPlugins.push_back(p);
    *out = p;
    return plug;
  }

  static const clap_plugin_gui* Gui(const clap_plugin* p) {
    return static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
  }

  bool Attach(const clap_plugin* p, ::Window parent) {
    const clap_plugin_gui* gui = Gui(p);
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = parent;
    return gui->create(p, CLAP_WINDOW_API_X11, false) && gui->set_parent(p, &w);
  }

  // Lets the server take what was sent, then runs the host's timers and
  // readable descriptors, a few rounds.
  void Pump(const clap_plugin* p, int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      XSync(mDisplay, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      mHost.FireReadableFds(p);
      mHost.FireTimers(p);
    }
  }

  // The editor's next frame, after the chart moved `columns`, goes out while
  // the server is held (grabbed) and waits there on a thread of its own;
  // `meanwhile` runs then, before the server carries the frame out.
  template <class Meanwhile>
  void FrameWhileTheServerIsHeld(const clap_plugin* p, Chart& chart, int columns,
                                 Meanwhile meanwhile) {
    XGrabServer(mDisplay);
    XSync(mDisplay, False);
    chart.Step(columns);
    std::thread frame([&] { mHost.FireTimers(p); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    meanwhile();
    XUngrabServer(mDisplay);
    XSync(mDisplay, False);
    frame.join();
  }

  std::vector<::Window> Children(::Window parent) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(mDisplay, parent, &root, &up, &children, &n)) {
      out.assign(children, children + n);
      if (children)
        XFree(children);
    }
    return out;
  }

  void Geometry(::Window w, int& width, int& height) {
    XWindowAttributes a;
    XGetWindowAttributes(mDisplay, w, &a);
    width = a.width;
    height = a.height;
  }

  // Real input: the pointer moves over the root window.
  void MoveTo(::Window w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(mDisplay, w, DefaultRootWindow(mDisplay), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rx, ry, 0);
    XSync(mDisplay, False);
  }
  void Button(unsigned button, bool press) {
    XTestFakeButtonEvent(mDisplay, button, press ? True : False, 0);
    XSync(mDisplay, False);
  }

  // Opens an editor at scale 1.25 and compares its window with the headless
  // rendering of the same state.
  void ExpectPixelsOfTheHeadlessRendering();

  // The largest difference of a colour channel between the window's pixels
  // and a premultiplied RGBA image of opaque pixels.
  int MaxDifference(::Window w, const iplug::igraphics::Pixmap& expected) {
    XImage* image = XGetImage(mDisplay, w, 0, 0, static_cast<unsigned>(expected.Width()),
                              static_cast<unsigned>(expected.Height()), AllPlanes, ZPixmap);
    if (!image)
      return 999;
    int worst = 0;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) {
        const unsigned long px = XGetPixel(image, x, y);
        const std::uint8_t* e = expected.Pixel(x, y);
        const int got[3] = {int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(got[c] - int(e[c])));
      }
    XDestroyImage(image);
    return worst;
  }

  // The largest difference between the window and a fresh editor whose
  // chart has moved as far as `chart`, drawn whole.
  int DifferenceFromHeadlessChart(::Window w, const Chart& chart) {
    const clap_plugin* q = nullptr;
    GuiPlug* reference = NewPlug(&q);
    iplug::igraphics::HeadlessWindow headless(*reference);
    if (!headless.Open(1.f))
      return 999;
    dynamic_cast<Chart*>(headless.UI()->GetControlWithTag(300))->mShift = chart.mShift;
    headless.UI()->SetAllControlsDirty();
    headless.Frame();
    return MaxDifference(w, headless.Pixels());
  }

  kest::test::TestHost mHost;
  Display* mDisplay = nullptr;
  ::Window mParent = 0;
  std::vector<::Window> mParents;
  std::vector<const clap_plugin*> mPlugins;
};

TEST_F(X11EditorWindow, LifecycleRunsTheHooksAndTheHostsServicesAtEachStep) {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  const clap_plugin_gui* gui = Gui(p);
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
  const size_t baseTimers = mHost.mTimers.size();
  EXPECT_EQ(baseTimers, 0u); // nothing ticks while the editor is closed

  // A window that cannot be made (its parent does not exist) opens nothing
  // and runs no hooks.
  clap_window gone;
  gone.api = CLAP_WINDOW_API_X11;
  gone.x11 = MakeParent();
  XDestroyWindow(mDisplay, gone.x11);
  XSync(mDisplay, False);
  mParents.pop_back();
  ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->set_parent(p, &gone));
  EXPECT_EQ(plug->mOpened, 0);
  EXPECT_EQ(plug->mClosed, 0);
  EXPECT_TRUE(mHost.mTimers.empty());
  gui->destroy(p);
  EXPECT_EQ(plug->mClosed, 1); // destroy's hook runs whether or not a window is open
  plug->mClosed = 0;

  // The layout and the opening hook run once the window and the context exist.
  ASSERT_TRUE(Attach(p, mParent));
  EXPECT_EQ(plug->mOpened, 1);
  EXPECT_TRUE(plug->mWindowAtLayout);
  EXPECT_TRUE(plug->mWindowAtOpen);
  EXPECT_EQ(Children(mParent).size(), 1u);
  EXPECT_EQ(mHost.mTimers.size(), 1u); // the 20 ms tick, which draws the frame too
  EXPECT_EQ(mHost.mFds.size(), 1u);
  EXPECT_TRUE(gui->show(p)); // already open, and shown
  EXPECT_EQ(plug->mOpened, 1);

  EXPECT_TRUE(gui->hide(p));
  EXPECT_EQ(plug->mClosed, 1);
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_EQ(mHost.mTimers.size(), baseTimers);
  EXPECT_TRUE(mHost.mFds.empty());

  EXPECT_TRUE(gui->hide(p)); // no window: the hook still runs
  EXPECT_EQ(plug->mClosed, 2);

  EXPECT_TRUE(gui->show(p)); // the remembered parent
  EXPECT_EQ(plug->mOpened, 2);
  EXPECT_EQ(Children(mParent).size(), 1u);

  gui->destroy(p);
  EXPECT_EQ(plug->mClosed, 3);
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_FALSE(gui->show(p)); // the parent is forgotten
  EXPECT_EQ(plug->mOpened, 2);
  EXPECT_EQ(mHost.mTimers.size(), baseTimers);
}

TEST_F(X11EditorWindow, DestroyingTheInstanceClosesTheEditorFirst) {
  const clap_plugin* p = nullptr;
  NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  mPlugins.clear();
  p->destroy(p);
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_TRUE(mHost.mFds.empty());
}

// Shared memory segments this process created that still exist.
int OurSharedSegments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line); // the heading
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0, perms = 0, creator = 0;
    unsigned long size = 0;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid())
      ++count;
  }
  return count;
}

// The blits go through shared memory where the server offers it, and
// through the connection with KEST_X11_SHM=0: the same pixels either way.
TEST_F(X11EditorWindow, PixelsEqualTheHeadlessRenderingOfTheSameState) {
  for (const bool shared : {true, false}) {
    if (!shared)
      setenv("KEST_X11_SHM", "0", 1);
    ExpectPixelsOfTheHeadlessRendering();
    unsetenv("KEST_X11_SHM");
  }
}

void X11EditorWindow::ExpectPixelsOfTheHeadlessRendering() {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  plug->GetParam(0)->Set(1.0);
  ASSERT_TRUE(Attach(p, mParent));
  const clap_plugin_gui* gui = Gui(p);
  ASSERT_TRUE(gui->set_size(p, 500, 375)); // scale 1.25
  Pump(p);
  const ::Window child = Children(mParent).at(0);

  const clap_plugin* q = nullptr;
  GuiPlug* reference = NewPlug(&q);
  reference->GetParam(0)->Set(1.0);
  iplug::igraphics::HeadlessWindow headless(*reference);
  ASSERT_NE(headless.Open(1.f), nullptr);
  headless.UI()->SetDrawScale(1.25f);
  headless.Frame();
  ASSERT_EQ(headless.Pixels().Width(), 500);
  EXPECT_LE(MaxDifference(child, headless.Pixels()), 2)
      << (std::getenv("KEST_X11_SHM") ? "without" : "with") << " shared memory";
  gui->destroy(p);
}

// The window repeats the frame's slides on screen (XCopyArea) and blits only
// what came in: after many steps, one, two or three between frames, the
// window shows what a full rendering of the same state shows, with and
// without shared memory, and also when the window was exposed in between.
TEST_F(X11EditorWindow, AfterSlidingThePixelsEqualAFullRendering) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "plain blits");
    if (!shared)
      setenv("KEST_X11_SHM", "0", 1);
    const clap_plugin* p = nullptr;
    GuiPlug* plug = NewPlug(&p);
    ASSERT_TRUE(Attach(p, mParent));
    Pump(p);
    const ::Window child = Children(mParent).at(0);
    auto* chart = dynamic_cast<Chart*>(plug->GetUI()->GetControlWithTag(300));
    ASSERT_NE(chart, nullptr);
    for (int i = 0; i < 40; ++i) {
      for (int k = 0; k <= i % 3; ++k)
        chart->Step(1 + (i + k) % 4);
      if (i == 20) {
        // Covered and uncovered: the server asks for the pixels again.
        XClearArea(mDisplay, child, 150, 80, 200, 60, True);
        XSync(mDisplay, False);
      }
      Pump(p, 1);
    }
    Pump(p);

    EXPECT_LE(DifferenceFromHeadlessChart(child, *chart), 2);
    Gui(p)->destroy(p);
    unsetenv("KEST_X11_SHM");
  }
}

// The server loses part of the window after the editor sent a slide but
// before it carried it out: the slide moves the lost pixels (here red) to the
// left of the area the server then reports. What the window shows at the end
// is still the editor's picture. The server is held (grabbed) while the
// editor's frame, on a thread of its own, waits for it; the loss comes then.
TEST_F(X11EditorWindow, PixelsLostBeforeASlideAreRepaintedWhereItCarriedThem) {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  Pump(p);
  const ::Window child = Children(mParent).at(0);
  auto* chart = dynamic_cast<Chart*>(plug->GetUI()->GetControlWithTag(300));
  ASSERT_NE(chart, nullptr);

  // The slide and the new columns go out and wait at the server. Should the
  // loss come first, the frame sees it before it slides, which is right too.
  FrameWhileTheServerIsHeld(p, *chart, 9, [&] {
    GC gc = XCreateGC(mDisplay, child, 0, nullptr);
    XSetForeground(mDisplay, gc, 0xff0000);
    XFillRectangle(mDisplay, child, gc, 250, 100, 40, 60);
    XClearArea(mDisplay, child, 250, 100, 40, 60, True); // the loss, reported
    XFreeGC(mDisplay, gc);
  });
  Pump(p);

  EXPECT_LE(DifferenceFromHeadlessChart(child, *chart), 2);
  Gui(p)->destroy(p);
}

TEST_F(X11EditorWindow, AClickReachesTheHostAndTheWindowShowsIt) {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  Pump(p);
  const ::Window child = Children(mParent).at(0);
  MoveTo(child, 100, 130);
  Button(1, true);
  Button(1, false);
  Pump(p);
  EXPECT_EQ(plug->GetParam(0)->Value(), 1.0);
  EXPECT_GE(mHost.mFlushRequests, 1);
  kest::test::OutputEvents out;
  out.mEvents.reserve(8);
  const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
  params->flush(p, kest::test::NoInputEvents(), out.List());
  ASSERT_FALSE(out.mEvents.empty());
  bool sawValue = false;
  for (const auto& e : out.mEvents)
    sawValue = sawValue || (e.type == CLAP_EVENT_PARAM_VALUE && e.paramId == 0 && e.value == 1.0);
  EXPECT_TRUE(sawValue);

  const clap_plugin* q = nullptr;
  GuiPlug* reference = NewPlug(&q);
  reference->GetParam(0)->Set(1.0);
  iplug::igraphics::HeadlessWindow headless(*reference);
  ASSERT_NE(headless.Open(1.f), nullptr);
  headless.MouseMove(100, 130); // the pointer rests over the switch in both
  headless.Frame();
  EXPECT_LE(MaxDifference(child, headless.Pixels()), 2);
}

TEST_F(X11EditorWindow, CornerDragAsksTheHostForTheNewSizeAndDoubleClickReturnsToOne) {
  const clap_plugin* p = nullptr;
  NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  Pump(p);
  const ::Window child = Children(mParent).at(0);
  // From (390, 290), inside the 20 px handle, to 1.2 times as far from the
  // top-left corner.
  MoveTo(child, 390, 290);
  Button(1, true);
  Pump(p, 1);
  MoveTo(child, 468, 348);
  Pump(p, 1);
  Button(1, false);
  Pump(p);
  ASSERT_GE(mHost.mResizeRequests, 1);
  const float f = 1.2f;
  const auto w = static_cast<uint32_t>(static_cast<float>(static_cast<int>(kWidth * f)));
  const auto h = static_cast<uint32_t>(static_cast<float>(static_cast<int>(kHeight * f)));
  EXPECT_EQ(mHost.mLastResizeWidth, w);
  EXPECT_EQ(mHost.mLastResizeHeight, h);
  uint32_t gw = 0, gh = 0;
  Gui(p)->get_size(p, &gw, &gh);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(gh, h);
  int ww = 0, wh = 0;
  Geometry(child, ww, wh);
  EXPECT_EQ(ww, static_cast<int>(w));
  EXPECT_EQ(wh, static_cast<int>(h));

  // Two presses on the handle, close in time and place.
  MoveTo(child, static_cast<int>(w) - 5, static_cast<int>(h) - 5);
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Button(1, false);
  }
  Pump(p);
  EXPECT_EQ(mHost.mLastResizeWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(mHost.mLastResizeHeight, static_cast<uint32_t>(kHeight));
}

TEST_F(X11EditorWindow, TheWindowFollowsSetSizeAndAPartialHostGuiIsLogged) {
  mHost.mPartialGui = true;
  const clap_plugin* p = nullptr;
  NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  const clap_plugin_gui* gui = Gui(p);
  ASSERT_TRUE(gui->set_size(p, 560, 420));
  Pump(p);
  const ::Window child = Children(mParent).at(0);
  int w = 0, h = 0;
  Geometry(child, w, h);
  EXPECT_EQ(w, 560);
  EXPECT_EQ(h, 420);

  // The handle's double-click back to 1 cannot reach a host without
  // request_resize; the size is stored all the same.
  MoveTo(child, 555, 415);
  Button(1, true);
  Button(1, false);
  Button(1, true);
  Button(1, false);
  Pump(p);
  EXPECT_EQ(mHost.mResizeRequests, 0);
  ASSERT_FALSE(mHost.mLogs.empty());
  EXPECT_EQ(mHost.mLogs.back(), "clap_host_gui is partially implemented");
  uint32_t gw = 0, gh = 0;
  gui->get_size(p, &gw, &gh);
  EXPECT_EQ(gw, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(gh, static_cast<uint32_t>(kHeight));
}

// The api is supported whatever the host offers (a host may ask a scan
// instance); the instance that would open the editor without the host's
// timer refuses at create, says why, and opens nothing.
TEST_F(X11EditorWindow, AHostWithoutTimerSupportIsRefusedAtCreateAndToldWhy) {
  mHost.mOfferTimerSupport = false;
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  EXPECT_TRUE(Gui(p)->is_api_supported(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(Attach(p, mParent));
  ASSERT_EQ(mHost.mLogs.size(), 1u);
  EXPECT_NE(mHost.mLogs[0].find("timer support"), std::string::npos) << mHost.mLogs[0];
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_EQ(plug->mOpened, 0);
  EXPECT_EQ(plug->mClosed, 0);
  EXPECT_FALSE(Gui(p)->show(p));
}

TEST_F(X11EditorWindow, TheParentGoingFirstDoesNotEndTheProcess) {
  const clap_plugin* p = nullptr;
  NewPlug(&p);
  ::Window parent = MakeParent();
  ASSERT_TRUE(Attach(p, parent));
  XDestroyWindow(mDisplay, parent);
  XSync(mDisplay, False);
  mParents.pop_back();
  Pump(p);
  EXPECT_TRUE(Gui(p)->hide(p));
}

// Write calls this process made so far (each request the editor sends is
// one or more). AddressSanitizer makes write calls of its own (it probes
// memory through a pipe while it records allocations), so there the count
// tells nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWritesAreOurs = false;
#else
constexpr bool kWritesAreOurs = true;
#endif

long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:")
      return value;
  return -1;
}

// An error handler that ends the process, as Xlib's default or a host's may.
int FailOnError(Display*, XErrorEvent* e) {
  ADD_FAILURE() << "an X error reached the process's handler: code "
                << static_cast<int>(e->error_code) << ", request "
                << static_cast<int>(e->request_code);
  return 0;
}

// The host destroys its window, and the editor's with it, without closing
// the editor first, while a slide and a blit of the editor's are on their
// way (the server is held): the errors they meet never reach the process's
// error handler, and the editor counts its window as gone: it is not shown
// any more and sends nothing, however much it would draw.
TEST_F(X11EditorWindow, TheParentGoingFirstReachesNoErrorHandlerAndStopsTheWindow) {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  ::Window parent = MakeParent();
  ASSERT_TRUE(Attach(p, parent));
  Pump(p);
  auto* chart = dynamic_cast<Chart*>(plug->GetUI()->GetControlWithTag(300));
  ASSERT_NE(chart, nullptr);
  ASSERT_NE(plug->GetEditorWindow()->Native(), 0u);
  const XErrorHandler before = XSetErrorHandler(FailOnError);

  FrameWhileTheServerIsHeld(p, *chart, 5, [&] { XDestroyWindow(mDisplay, parent); });
  mParents.pop_back();
  Pump(p);
  EXPECT_EQ(plug->GetEditorWindow()->Native(), 0u);
  EXPECT_FALSE(Gui(p)->show(p));

  const long writesBefore = WriteCalls();
  for (int i = 0; i < 5; ++i) {
    chart->Step(3);
    plug->GetUI()->SetAllControlsDirty();
    mHost.FireReadableFds(p);
    mHost.FireTimers(p);
  }
  if (kWritesAreOurs) {
    EXPECT_EQ(WriteCalls(), writesBefore);
  }
  Gui(p)->destroy(p);
  XSync(mDisplay, False);
  XSetErrorHandler(before);
}

// A slide sent while the window was wholly visible, so without asking the
// server to report what its source lacks, is carried out after a window
// came over part of that source: the pixels the slide could not carry are
// redrawn all the same. The server is held while the frame goes out, and
// the covering comes first.
TEST_F(X11EditorWindow, ASlideCarriedOutAfterTheWindowWasCoveredShowsNoStalePixels) {
  const clap_plugin* p = nullptr;
  GuiPlug* plug = NewPlug(&p);
  ASSERT_TRUE(Attach(p, mParent));
  Pump(p);
  const ::Window child = Children(mParent).at(0);
  auto* chart = dynamic_cast<Chart*>(plug->GetUI()->GetControlWithTag(300));
  ASSERT_NE(chart, nullptr);

  // Over the chart's right part: the slide's source there is missing, and
  // the 9 pixels left of the cover are left as they were.
  ::Window cover = 0;
  FrameWhileTheServerIsHeld(p, *chart, 9, [&] {
    cover = XCreateSimpleWindow(mDisplay, mParent, 300, 60, 120, 150, 0, 0, 0xff0000);
    XMapWindow(mDisplay, cover);
  });
  Pump(p);
  XDestroyWindow(mDisplay, cover);
  Pump(p);

  EXPECT_LE(DifferenceFromHeadlessChart(child, *chart), 2);
  Gui(p)->destroy(p);
}

TEST_F(X11EditorWindow, OpenAndClose200TimesAndTwoEditorsAtOnceLeaveNothingBehind) {
  const clap_plugin* p = nullptr;
  NewPlug(&p);
  const clap_plugin_gui* gui = Gui(p);
  const size_t baseTimers = mHost.mTimers.size();
  ASSERT_TRUE(Attach(p, mParent));
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(gui->hide(p));
    ASSERT_TRUE(gui->show(p));
    mHost.FireTimers(p);
  }
  gui->destroy(p);
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_EQ(mHost.mTimers.size(), baseTimers);
  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(OurSharedSegments(), 0);

  const clap_plugin* q = nullptr;
  NewPlug(&q);
  ::Window second = MakeParent();
  ASSERT_TRUE(Attach(p, mParent));
  ASSERT_TRUE(Attach(q, second));
  Pump(p);
  Pump(q);
  EXPECT_EQ(Children(mParent).size(), 1u);
  EXPECT_EQ(Children(second).size(), 1u);
  EXPECT_EQ(mHost.mFds.size(), 2u);
  EXPECT_EQ(OurSharedSegments(), 2) << "Xvfb offers shared memory: one image each";
  for (auto* plugin : {p, q})
    Gui(plugin)->destroy(plugin);
  EXPECT_TRUE(Children(mParent).empty());
  EXPECT_TRUE(Children(second).empty());
  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(OurSharedSegments(), 0);
}

} // namespace
