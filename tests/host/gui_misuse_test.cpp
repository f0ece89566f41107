// The editor extension under a host that misbehaves: calls out of order, odd
// values, the instance destroyed with its editor in any state, and a storm of
// real input while the host moves parameters. Each call answers false where
// it makes no sense, nothing ends the process, and a normal open still works
// afterwards. Real X windows (the test command runs these under xvfb-run).

#ifndef _WIN32

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

// After the plug-in's headers: Xlib's macros clash with names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kest::test {
namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

class GuiMisuseTest : public ::testing::Test {
public: // the cases' steps reach the fixture through a reference
  void SetUp() override {
    host.offerTimerSupport = true;
    host.offerPosixFdSupport = true;
    ASSERT_TRUE(module.Loaded()) << module.Error();
    // One connection for the whole run: a server resets when its last
    // client leaves.
    if (!sDisplay)
      sDisplay = XOpenDisplay(nullptr);
    if (!sDisplay)
      GTEST_SKIP() << "no window system";
    mParent = MakeParent();
  }
  void TearDown() override {
    if (plugin)
      plugin->destroy(plugin);
    if (sDisplay && mParent) {
      XDestroyWindow(sDisplay, mParent);
      XSync(sDisplay, False);
    }
  }
  static ::Window MakeParent() {
    const int screen = DefaultScreen(sDisplay);
    ::Window w = XCreateSimpleWindow(sDisplay, RootWindow(sDisplay, screen), 0, 0, 1800, 1200, 0, 0,
                                     WhitePixel(sDisplay, screen));
    XMapWindow(sDisplay, w);
    XSync(sDisplay, False);
    return w;
  }
  void Make() {
    plugin = module.Create(host);
    ASSERT_NE(plugin, nullptr);
    gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
  }
  clap_window Parent() const {
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = mParent;
    return w;
  }
  bool Open() {
    const clap_window w = Parent();
    return gui->create(plugin, CLAP_WINDOW_API_X11, false) && gui->set_parent(plugin, &w);
  }
  // Presses the first button over the clip threshold rail and leaves it held.
  void HoldTheRail() {
    Pump();
    const auto kids = Children();
    ASSERT_EQ(kids.size(), 1u);
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(sDisplay, kids[0], DefaultRootWindow(sDisplay), 280, 646, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), rx, ry, 0);
    XTestFakeButtonEvent(sDisplay, 1, True, 0);
    Pump();
  }
  static void LetGo() {
    XTestFakeButtonEvent(sDisplay, 1, False, 0);
    XSync(sDisplay, False);
  }
  std::vector<::Window> Children() const {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(sDisplay, mParent, &root, &up, &children, &n)) {
      out.assign(children, children + n);
      if (children)
        XFree(children);
    }
    return out;
  }
  void Pump(int rounds = 2) {
    for (int i = 0; i < rounds; ++i) {
      XSync(sDisplay, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      host.FireReadableFds(plugin);
      host.FireTimers(plugin);
    }
  }
  // Whatever came before, the editor closes cleanly and a normal open works.
  void ExpectANormalOpenWorks() {
    gui->destroy(plugin);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(host.fds.empty());
    ASSERT_TRUE(Open());
    Pump();
    EXPECT_EQ(Children().size(), 1u);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(plugin, &w, &h));
    EXPECT_EQ(w, 1120u);
    EXPECT_EQ(h, 710u);
    gui->destroy(plugin);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(host.fds.empty());
  }

  static inline Display* sDisplay = nullptr;
  ::Window mParent = 0;
  TestHost host;
  PluginModule module{KestModulePath()};
  const clap_plugin* plugin = nullptr;
  const clap_plugin_gui* gui = nullptr;
};

struct CallCase {
  const char* what;
  std::function<void(GuiMisuseTest&, const clap_plugin*, const clap_plugin_gui*)> run;
};

TEST_F(GuiMisuseTest, CallsOutOfOrderOrWithOddValuesAnswerFalseAndLeaveTheEditorUsable) {
  using T = GuiMisuseTest;
  using P = const clap_plugin*;
  using G = const clap_plugin_gui*;
  const std::vector<CallCase> cases = {
      {"set_parent before create",
       [](T& t, P p, G g) {
         const clap_window w = t.Parent();
         EXPECT_FALSE(g->set_parent(p, &w));
         EXPECT_TRUE(t.Children().empty());
       }},
      {"show and hide before create",
       [](T&, P p, G g) {
         EXPECT_FALSE(g->show(p));
         EXPECT_FALSE(g->hide(p));
       }},
      {"show before set_parent; hide before set_parent only closes nothing",
       [](T& t, P p, G g) {
         ASSERT_TRUE(g->create(p, CLAP_WINDOW_API_X11, false));
         EXPECT_FALSE(g->show(p));
         EXPECT_TRUE(g->hide(p));
         EXPECT_TRUE(t.Children().empty());
       }},
      {"destroy without create, twice",
       [](T&, P p, G g) {
         g->destroy(p);
         g->destroy(p);
       }},
      {"create twice",
       [](T& t, P p, G g) {
         ASSERT_TRUE(g->create(p, CLAP_WINDOW_API_X11, false));
         EXPECT_FALSE(g->create(p, CLAP_WINDOW_API_X11, false));
         const clap_window w = t.Parent();
         EXPECT_TRUE(g->set_parent(p, &w)); // the first create stands
         EXPECT_EQ(t.Children().size(), 1u);
       }},
      {"api null or unknown",
       [](T&, P p, G g) {
         EXPECT_FALSE(g->is_api_supported(p, nullptr, false));
         EXPECT_FALSE(g->is_api_supported(p, "bogus", false));
         EXPECT_FALSE(g->is_api_supported(p, "", false));
         EXPECT_FALSE(g->create(p, nullptr, false));
         EXPECT_FALSE(g->create(p, "bogus", false));
         EXPECT_FALSE(g->create(p, "", false));
       }},
      {"null clap_window, null api, null and dangling handles",
       [](T& t, P p, G g) {
         ASSERT_TRUE(g->create(p, CLAP_WINDOW_API_X11, false));
         EXPECT_FALSE(g->set_parent(p, nullptr));
         clap_window w = t.Parent();
         w.api = nullptr;
         EXPECT_FALSE(g->set_parent(p, &w));
         w.api = "bogus";
         EXPECT_FALSE(g->set_parent(p, &w));
         w.api = CLAP_WINDOW_API_X11;
         w.x11 = 0;
         EXPECT_FALSE(g->set_parent(p, &w));
         w.x11 = 0x1fffffff; // names no window
         EXPECT_FALSE(g->set_parent(p, &w));
         EXPECT_FALSE(g->show(p));
         EXPECT_TRUE(t.Children().empty());
       }},
      {"hide and destroy with the mouse held on a control end the host's gesture",
       [](T& t, P p, G g) {
         const auto* params =
             static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
         for (bool hide : {true, false}) {
           ASSERT_TRUE(hide ? t.Open() : g->show(p)); // then the remembered parent
           t.HoldTheRail();
           if (hide)
             EXPECT_TRUE(g->hide(p));
           else
             g->destroy(p);
           OutputEvents out;
           params->flush(p, NoInputEvents(), out.List());
           t.LetGo();
           int begins = 0, ends = 0;
           for (const OutputEvents::Event& e : out.events) {
             begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
             ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
           }
           EXPECT_EQ(begins, 1) << hide;
           EXPECT_EQ(ends, 1) << hide;
         }
       }},
      {"gui calls after deactivate",
       [](T& t, P p, G g) {
         ASSERT_TRUE(p->activate(p, 48000.0, 32, 256));
         p->deactivate(p);
         ASSERT_TRUE(t.Open());
         t.Pump();
         EXPECT_EQ(t.Children().size(), 1u);
         EXPECT_TRUE(g->set_size(p, 840, 533));
         EXPECT_TRUE(g->hide(p));
         EXPECT_TRUE(g->show(p));
         EXPECT_TRUE(g->set_size(p, 1120, 710)); // the size outlives the window
       }},
      {"set_scale 0, NaN, negative, infinite, 1e30: false with and without a window",
       [](T& t, P p, G g) {
         const double bad[] = {
             0.0, -0.0, std::nan(""), -1.0, 1e30, -1e30, std::numeric_limits<double>::infinity()};
         for (double s : bad)
           EXPECT_FALSE(g->set_scale(p, s)) << s;
         ASSERT_TRUE(t.Open());
         for (double s : bad)
           EXPECT_FALSE(g->set_scale(p, s)) << s;
         t.Pump();
         uint32_t w = 0, h = 0;
         EXPECT_TRUE(g->get_size(p, &w, &h));
         EXPECT_EQ(w, 1120u);
         EXPECT_EQ(h, 710u);
         EXPECT_TRUE(g->set_scale(p, 1.0));
         EXPECT_EQ(t.Children().size(), 1u);
       }},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    c.run(*this, plugin, gui);
    Pump();
    ExpectANormalOpenWorks();
    plugin->destroy(plugin);
    plugin = nullptr;
  }
}

TEST_F(GuiMisuseTest, ExtremeSizesGiveTheClampedSizes) {
  struct Case {
    uint32_t w, h, expectedW, expectedH;
  };
  const Case cases[] = {
      {0, 0, 728, 461}, {kMax32, kMax32, 1680, 1065}, {0, kMax32, 728, 461}, {kMax32, 0, 728, 461},
      {1, 1, 728, 461},
  };
  Make();
  for (bool open : {false, true}) {
    if (open) {
      ASSERT_TRUE(Open());
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (open ? " open" : ""));
      uint32_t w = c.w, h = c.h;
      EXPECT_TRUE(gui->adjust_size(plugin, &w, &h));
      EXPECT_EQ(w, c.expectedW);
      EXPECT_EQ(h, c.expectedH);
      if (!open)
        continue;
      EXPECT_TRUE(gui->set_size(plugin, c.w, c.h));
      Pump();
      EXPECT_TRUE(gui->get_size(plugin, &w, &h));
      EXPECT_EQ(w, c.expectedW);
      EXPECT_EQ(h, c.expectedH);
      const auto kids = Children();
      ASSERT_EQ(kids.size(), 1u);
      XWindowAttributes a;
      ASSERT_TRUE(XGetWindowAttributes(sDisplay, kids[0], &a));
      EXPECT_EQ(static_cast<uint32_t>(a.width), w);
      EXPECT_EQ(static_cast<uint32_t>(a.height), h);
    }
  }
  EXPECT_TRUE(gui->set_size(plugin, 1120, 710));
  ExpectANormalOpenWorks();
}

TEST_F(GuiMisuseTest, DestroyingTheInstanceWithTheEditorInAnyStateLeavesNothingBehind) {
  using T = GuiMisuseTest;
  const std::vector<std::pair<const char*, std::function<void(T&)>>> states = {
      {"created", [](T& t) { ASSERT_TRUE(t.gui->create(t.plugin, CLAP_WINDOW_API_X11, false)); }},
      {"open", [](T& t) { ASSERT_TRUE(t.Open()); }},
      {"hidden",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         ASSERT_TRUE(t.gui->hide(t.plugin));
       }},
      {"open and active",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         ASSERT_TRUE(t.plugin->activate(t.plugin, 48000.0, 32, 256));
       }},
      {"open with the mouse held on a control",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         t.HoldTheRail();
       }},
      {"parent destroyed under it",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         t.Pump();
         XDestroyWindow(sDisplay, t.mParent);
         XSync(sDisplay, False);
         t.mParent = MakeParent();
         t.Pump();
       }},
  };
  for (const auto& [what, reach] : states) {
    SCOPED_TRACE(what);
    Make();
    reach(*this);
    plugin->destroy(plugin);
    plugin = nullptr;
    LetGo();
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(host.fds.empty());
    EXPECT_TRUE(host.timers.empty());
    Make();
    ExpectANormalOpenWorks();
    plugin->destroy(plugin);
    plugin = nullptr;
  }
}

// Random pointer motion, clicks, drags and wheel turns over the whole editor
// while the host moves every parameter through process and flush: whatever
// the editor sends is in range, and every gesture it begins it ends.
TEST_F(GuiMisuseTest, AnInputStormWhileTheHostMovesParameters) {
  Make();
  ASSERT_TRUE(Open());
  Pump();
  const auto kids = Children();
  ASSERT_EQ(kids.size(), 1u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(sDisplay, kids[0], &a));
  const int screenW = DisplayWidth(sDisplay, DefaultScreen(sDisplay));
  const int screenH = DisplayHeight(sDisplay, DefaultScreen(sDisplay));
  int originX = 0, originY = 0;
  ::Window child = 0;
  XTranslateCoordinates(sDisplay, kids[0], DefaultRootWindow(sDisplay), 0, 0, &originX, &originY,
                        &child);
  const int spanX = std::min(a.width, screenW - originX);
  const int spanY = std::min(a.height, screenH - originY);
  ASSERT_GT(spanX, 0);
  ASSERT_GT(spanY, 0);

  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  ASSERT_NE(params, nullptr);
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 32, 256));
  AudioBuffers buffers(2, 2, 256, false);
  InputEvents in;
  OutputEvents out;
  out.events.reserve(1 << 16);

  std::mt19937 rng(20);
  std::uniform_int_distribution<int> x(0, spanX - 1), y(0, spanY - 1), kind(0, 9), param(0, 9);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  bool held = false;
  for (int i = 0; i < 2000; ++i) {
    const int k = kind(rng);
    if (k < 5) {
      XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), originX + x(rng), originY + y(rng),
                           0);
    } else if (k < 8) {
      held = !held;
      XTestFakeButtonEvent(sDisplay, 1, held ? True : False, 0);
    } else {
      const unsigned wheel = k == 8 ? 4 : 5;
      XTestFakeButtonEvent(sDisplay, wheel, True, 0);
      XTestFakeButtonEvent(sDisplay, wheel, False, 0);
    }
    if (i % 10 != 9)
      continue;
    XSync(sDisplay, False);
    host.FireReadableFds(plugin);
    host.FireTimers(plugin);
    in.Clear();
    in.AddParamValue(static_cast<clap_id>(param(rng)), value(rng));
    if (i % 20 == 9) {
      params->flush(plugin, in.List(), out.List());
    } else {
      ASSERT_TRUE(plugin->start_processing(plugin));
      buffers.Process(plugin, 256, in.List(), out.List());
      plugin->stop_processing(plugin);
    }
  }
  if (held)
    XTestFakeButtonEvent(sDisplay, 1, False, 0);
  Pump(4);
  params->flush(plugin, NoInputEvents(), out.List());

  std::map<clap_id, bool> inGesture;
  size_t values = 0;
  for (const OutputEvents::Event& e : out.events) {
    if (e.type == CLAP_EVENT_PARAM_VALUE) {
      ++values;
      EXPECT_GE(e.value, 0.0) << e.paramId;
      EXPECT_LE(e.value, 1.0) << e.paramId;
    } else if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
      EXPECT_FALSE(inGesture[e.paramId]) << "begin inside a gesture of " << e.paramId;
      inGesture[e.paramId] = true;
    } else if (e.type == CLAP_EVENT_PARAM_GESTURE_END) {
      EXPECT_TRUE(inGesture[e.paramId]) << "end without a begin of " << e.paramId;
      inGesture[e.paramId] = false;
    }
  }
  for (const auto& [id, open] : inGesture)
    EXPECT_FALSE(open) << "gesture left open on " << id;
  EXPECT_GT(values, 0u) << "the storm reached no control";
  EXPECT_EQ(Children().size(), 1u);
  ExpectANormalOpenWorks();
}

} // namespace
} // namespace kest::test

#endif
