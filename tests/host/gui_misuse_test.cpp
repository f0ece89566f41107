// The editor extension under a host that misbehaves: calls out of order, odd
// values, the instance destroyed with its editor in any state, and a storm of
// real input while the host moves parameters. Each call answers false where
// it makes no sense, nothing ends the process, and a normal open still works
// afterwards. Real X windows (the test command runs these under xvfb-run).

#ifndef _WIN32

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/clap_test_host.h"
#include "support/window_system.h"

// After the plug-in's headers: Xlib's macros clash with names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kest::test {
namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

// Each case has its own host, module and parent window, but shares the X connection. Make creates
// the instance, Open creates and embeds its editor, and Pump plays the host's event loop, without
// which the editor sees no input. mPlugin is null whenever no instance is alive; TearDown relies
// on that, so a case that destroys the instance itself must clear it.
class GuiMisuseTest : public ::testing::Test {
public: // the cases' steps reach the fixture through a reference
  void SetUp() override {
    mHost.mOfferTimerSupport = true;
    mHost.mOfferPosixFdSupport = true;
    ASSERT_TRUE(mModule.Loaded()) << mModule.Error();
    // One connection for the whole run: a server resets when its last
    // client leaves.
    if (!sDisplay)
      sDisplay = XOpenDisplay(nullptr);
    // MakeParent uses the connection, so the case has to stop here when there is none.
    if (!sDisplay)
      KEST_SKIP_WITHOUT_WINDOWS("no window system");
    mParent = MakeParent();
  }
  void TearDown() override {
    // Still set when a case failed midway. The instance goes before the parent window, so that its
    // editor does not lose the window under it first.
    if (mPlugin)
      mPlugin->destroy(mPlugin);
    if (sDisplay && mParent) {
      XDestroyWindow(sDisplay, mParent);
      XSync(sDisplay, False);
    }
  }
  static ::Window MakeParent() {
    // 1800 by 1200 leaves room for the largest editor these cases ask for, 1680 by 1065.
    const int screen = DefaultScreen(sDisplay);
    ::Window w = XCreateSimpleWindow(sDisplay, RootWindow(sDisplay, screen), 0, 0, 1800, 1200, 0, 0,
                                     WhitePixel(sDisplay, screen));
    XMapWindow(sDisplay, w);
    // Waits until the server has handled the requests: the editor uses a connection of its own,
    // which could otherwise name the window before it exists.
    XSync(sDisplay, False);
    return w;
  }
  // Overwrites mPlugin without destroying what it held, so a previous instance must be gone
  // already. A failed assertion returns from Make only, not from the case that called it.
  void Make() {
    mPlugin = mModule.Create(mHost);
    ASSERT_NE(mPlugin, nullptr);
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    ASSERT_NE(mGui, nullptr);
  }
  clap_window Parent() const {
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = mParent;
    return w;
  }
  bool Open() {
    const clap_window w = Parent();
    return mGui->create(mPlugin, CLAP_WINDOW_API_X11, false) && mGui->set_parent(mPlugin, &w);
  }
  // Presses the first button over the clip threshold rail and leaves it held.
  void HoldTheRail() {
    // Lets the editor handle its first events before it is clicked.
    Pump();
    const auto kids = Children();
    ASSERT_EQ(kids.size(), 1u);
    int rx = 0, ry = 0;
    ::Window child = 0;
    // XTest takes root coordinates, so the point inside the editor is translated first. With the
    // editor at 100, 50 on the root, 280, 646 becomes 380, 696. The point fits the default size of
    // 1120 by 710.
    XTranslateCoordinates(sDisplay, kids[0], DefaultRootWindow(sDisplay), 280, 646, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), rx, ry, 0);
    XTestFakeButtonEvent(sDisplay, 1, True, 0);
    // Delivers the press, so that the gesture has begun when this returns.
    Pump();
  }
  // The button state belongs to the server and outlives the editor that got the press. Without the
  // release the next case would start with the button down.
  static void LetGo() {
    XTestFakeButtonEvent(sDisplay, 1, False, 0);
    XSync(sDisplay, False);
  }
  // The direct children of the parent, which is how the cases count open editor windows. A failed
  // query gives an empty list.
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
      // Sends what this connection has queued and waits for the server; the pause then gives the
      // events time to arrive on the editor's own connection before the fds are looked at. A
      // second round picks up what the first one caused.
      XSync(sDisplay, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      mHost.FireReadableFds(mPlugin);
      mHost.FireTimers(mPlugin);
    }
  }
  // Whatever came before, the editor closes cleanly and a normal open works.
  void ExpectANormalOpenWorks() {
    // Has to work from any state a case leaves: never created, created, open or hidden.
    mGui->destroy(mPlugin);
    EXPECT_TRUE(Children().empty());
    // An fd still registered would have the host call back into a closed editor.
    EXPECT_TRUE(mHost.mFds.empty());
    ASSERT_TRUE(Open());
    Pump();
    EXPECT_EQ(Children().size(), 1u);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(mGui->get_size(mPlugin, &w, &h));
    // The default size. The size is kept across close and open, so a case that changes it must set
    // 1120 by 710 again before it comes here.
    EXPECT_EQ(w, 1120u);
    EXPECT_EQ(h, 710u);
    mGui->destroy(mPlugin);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(mHost.mFds.empty());
  }

  static inline Display* sDisplay = nullptr;
  ::Window mParent = 0;
  TestHost mHost;
  PluginModule mModule{KestModulePath()};
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_gui* mGui = nullptr;
};

// One misuse: `what` names it in a failure message, `run` gets the fixture and a fresh instance
// with no editor yet.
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
         // After create alone there is no parent, so there is nothing to show, while hide has
         // nothing to do and succeeds.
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
         // Created first, so that the refusals below come from the window argument and not from a
         // missing create.
         ASSERT_TRUE(g->create(p, CLAP_WINDOW_API_X11, false));
         EXPECT_FALSE(g->set_parent(p, nullptr));
         clap_window w = t.Parent();
         w.api = nullptr;
         EXPECT_FALSE(g->set_parent(p, &w));
         w.api = "bogus";
         EXPECT_FALSE(g->set_parent(p, &w));
         // The api is valid again, so from here on only the handle is at fault.
         w.api = CLAP_WINDOW_API_X11;
         w.x11 = 0;
         EXPECT_FALSE(g->set_parent(p, &w));
         // Xlib's default error handler ends the process on a bad window id, so getting past this
         // call is part of the check.
         w.x11 = 0x1fffffff; // names no window
         EXPECT_FALSE(g->set_parent(p, &w));
         EXPECT_FALSE(g->show(p));
         EXPECT_TRUE(t.Children().empty());
       }},
      {"hide and destroy with the mouse held on a control end the host's gesture",
       [](T& t, P p, G g) {
         const auto* params =
             static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
         // The first pass ends the gesture by hide, the second by destroy. The editor is hidden
         // but still created when the second starts, so show is enough to bring it back.
         for (bool hide : {true, false}) {
           ASSERT_TRUE(hide ? t.Open() : g->show(p)); // then the remembered parent
           t.HoldTheRail();
           if (hide)
             EXPECT_TRUE(g->hide(p));
           else
             g->destroy(p);
           OutputEvents out;
           // Flushed before the button is let go, so the gesture end must come from closing the
           // editor and cannot come from the release.
           params->flush(p, NoInputEvents(), out.List());
           t.LetGo();
           int begins = 0, ends = 0;
           for (const OutputEvents::Event& e : out.mEvents) {
             begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
             ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
           }
           // The event list is new in each pass, so each pass has to give exactly one begin and
           // one end.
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
         // About three quarters of the default: 1120 becomes 840 and 710 becomes 532.5. The last
         // step of this case sets the default again, which the check after it expects.
         EXPECT_TRUE(g->set_size(p, 840, 533));
         EXPECT_TRUE(g->hide(p));
         EXPECT_TRUE(g->show(p));
         EXPECT_TRUE(g->set_size(p, 1120, 710)); // the size outlives the window
       }},
      {"set_scale 0, NaN, negative, infinite, 1e30: false with and without a window",
       [](T& t, P p, G g) {
         // NaN fails every ordered comparison and -0.0 equals 0.0, so neither is caught by a plain
         // test for less than zero.
         const double bad[] = {
             0.0, -0.0, std::nan(""), -1.0, 1e30, -1e30, std::numeric_limits<double>::infinity()};
         for (double s : bad)
           EXPECT_FALSE(g->set_scale(p, s)) << s;
         ASSERT_TRUE(t.Open());
         for (double s : bad)
           EXPECT_FALSE(g->set_scale(p, s)) << s;
         t.Pump();
         // The refused scales must not have changed the size.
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
    c.run(*this, mPlugin, mGui);
    // Gives late effects of the misuse a chance to show before the normal open. This also runs
    // when an assertion failed inside the case, since that returns from the lambda only.
    Pump();
    ExpectANormalOpenWorks();
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
  }
}

TEST_F(GuiMisuseTest, ExtremeSizesGiveTheClampedSizes) {
  struct Case {
    uint32_t w, h, expectedW, expectedH;
  };
  // 728 is 0.65 of 1120 and 1680 is 1.5 times it, with the heights following the same ratio: 710
  // times 1.5 is 1065. When one side is 0 and the other huge, the small side decides, so the
  // result still fits the ratio.
  const Case cases[] = {
      {0, 0, 728, 461}, {kMax32, kMax32, 1680, 1065}, {0, kMax32, 728, 461}, {kMax32, 0, 728, 461},
      {1, 1, 728, 461},
  };
  Make();
  // The same instance runs through the sizes closed and then open. Closed, only adjust_size is
  // asked; open, the size is also set and must arrive at the window.
  for (bool open : {false, true}) {
    if (open) {
      ASSERT_TRUE(Open());
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (open ? " open" : ""));
      uint32_t w = c.w, h = c.h;
      EXPECT_TRUE(mGui->adjust_size(mPlugin, &w, &h));
      EXPECT_EQ(w, c.expectedW);
      EXPECT_EQ(h, c.expectedH);
      if (!open)
        continue;
      EXPECT_TRUE(mGui->set_size(mPlugin, c.w, c.h));
      Pump();
      EXPECT_TRUE(mGui->get_size(mPlugin, &w, &h));
      EXPECT_EQ(w, c.expectedW);
      EXPECT_EQ(h, c.expectedH);
      const auto kids = Children();
      ASSERT_EQ(kids.size(), 1u);
      // Asks the server for the real window, so a size that is only reported but never applied
      // fails.
      XWindowAttributes a;
      ASSERT_TRUE(XGetWindowAttributes(sDisplay, kids[0], &a));
      EXPECT_EQ(static_cast<uint32_t>(a.width), w);
      EXPECT_EQ(static_cast<uint32_t>(a.height), h);
    }
  }
  EXPECT_TRUE(mGui->set_size(mPlugin, 1120, 710));
  ExpectANormalOpenWorks();
}

TEST_F(GuiMisuseTest, DestroyingTheInstanceWithTheEditorInAnyStateLeavesNothingBehind) {
  using T = GuiMisuseTest;
  const std::vector<std::pair<const char*, std::function<void(T&)>>> states = {
      {"created", [](T& t) { ASSERT_TRUE(t.mGui->create(t.mPlugin, CLAP_WINDOW_API_X11, false)); }},
      {"open", [](T& t) { ASSERT_TRUE(t.Open()); }},
      {"hidden",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         ASSERT_TRUE(t.mGui->hide(t.mPlugin));
       }},
      {"open and active",
       [](T& t) {
         ASSERT_TRUE(t.Open());
         // Destroyed later without a deactivate.
         ASSERT_TRUE(t.mPlugin->activate(t.mPlugin, 48000.0, 32, 256));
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
         // Destroying a window takes its children with it, even those made by another client, so
         // the editor's window is gone without the editor having asked.
         XDestroyWindow(sDisplay, t.mParent);
         XSync(sDisplay, False);
         // Children and TearDown still use mParent, so it must name a living window again.
         t.mParent = MakeParent();
         t.Pump();
       }},
  };
  for (const auto& [what, reach] : states) {
    SCOPED_TRACE(what);
    Make();
    reach(*this);
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    // Matters after the held button; in the other states it releases nothing.
    LetGo();
    EXPECT_TRUE(Children().empty());
    // The host outlives the instance, so a timer or fd left here would call into a destroyed
    // plug-in.
    EXPECT_TRUE(mHost.mFds.empty());
    EXPECT_TRUE(mHost.mTimers.empty());
    // A new instance on the same host and server shows that the old one left neither in a bad
    // state.
    Make();
    ExpectANormalOpenWorks();
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
  }
}

// Presses and releases a key through XTest.
void TypeKey(Display* display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0)
    return; // not on this server's keyboard
  // No modifier is held, so a symbol that needs Shift on the server's layout arrives as the key's
  // unshifted one.
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
}

// Random pointer motion, clicks, drags, wheel turns and keys over the whole
// editor, some of them into an open text entry, while the host moves every
// parameter through process and flush: whatever the editor sends is in
// range, and every gesture it begins it ends.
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
  // The pointer cannot leave the screen, so the storm keeps to the visible part: an editor 1120
  // wide at 0 on a screen 1024 wide gives a span of 1024.
  const int spanX = std::min(a.width, screenW - originX);
  const int spanY = std::min(a.height, screenH - originY);
  ASSERT_GT(spanX, 0);
  ASSERT_GT(spanY, 0);

  const auto* params =
      static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
  ASSERT_NE(params, nullptr);
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 32, 256));
  AudioBuffers buffers(2, 2, 256, false);
  InputEvents in;
  OutputEvents out;
  out.mEvents.reserve(1 << 16);

  // The value strips under the six dials open their text entry.
  const auto strip = [&](int dial, int& sx, int& sy) {
    // Dials 0 to 2 are the left group, 3 to 5 the same layout 548 further right; the first of each
    // group is larger. Dial 3 gives x = 131 + 548 = 679 and y = 555 - 21 + 63 + 14 = 611. The
    // numbers hold at the default size.
    const float cx =
        (dial % 3 == 0 ? 131.f : (dial % 3 == 1 ? 318.f : 461.f)) + (dial >= 3 ? 548.f : 0.f);
    const float r = dial % 3 == 0 ? 63.f : 43.f;
    sx = originX + static_cast<int>(cx);
    sy = originY + static_cast<int>(555.f - r / 3.f + r + 14.f);
  };
  // Only queues the events; a later Pump or XSync delivers them.
  const auto click = [&](int sx, int sy) {
    XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), sx, sy, 0);
    XTestFakeButtonEvent(sDisplay, 1, True, 0);
    XTestFakeButtonEvent(sDisplay, 1, False, 0);
  };

  // The keys reach the entry at all: "-10" typed under the threshold dial
  // comes to the host as its value.
  {
    int sx = 0, sy = 0;
    strip(3, sx, sy);
    click(sx, sy);
    Pump();
    for (KeySym sym : {XK_minus, XK_1, XK_0, XK_Return})
      TypeKey(sDisplay, sym);
    Pump();
    double expected = -1.0;
    // The plug-in converts the text itself, so the comparison is in host values: over a range of
    // -24 to 0, -10 is 14/24, about 0.583. The start value -1 matches no host value.
    ASSERT_TRUE(params->text_to_value(mPlugin, 4, "-10", &expected));
    OutputEvents typed;
    params->flush(mPlugin, NoInputEvents(), typed.List());
    bool reached = false;
    // The click may send events of its own, so the typed value can be anywhere in the list.
    for (const OutputEvents::Event& e : typed.mEvents)
      reached = reached || (e.type == CLAP_EVENT_PARAM_VALUE && e.paramId == 4 &&
                            std::abs(e.value - expected) < 1e-9);
    ASSERT_TRUE(reached) << "the typed threshold did not reach the host";
  }

  const KeySym keys[] = {XK_0,      XK_1,         XK_5,      XK_9,     XK_minus,  XK_period,
                         XK_plus,   XK_a,         XK_e,      XK_space, XK_Return, XK_KP_Enter,
                         XK_Escape, XK_BackSpace, XK_Delete, XK_Left,  XK_Right,  XK_Home,
                         XK_End,    XK_Tab,       XK_F1};
  // A fixed seed, so a failure comes back with the same sequence on the same standard library.
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> x(0, spanX - 1), y(0, spanY - 1), kind(0, 13), param(0, 9),
      dial(0, 5), key(0, static_cast<int>(std::size(keys)) - 1);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  bool held = false;
  for (int i = 0; i < 2000; ++i) {
    // Of 14 kinds, 5 move the pointer, 3 toggle the button, 2 turn the wheel, 1 clicks a value
    // strip and 3 type a key. The strip click becomes a key while the button is held, because its
    // release would end the drag and leave `held` wrong.
    const int k = kind(rng);
    if (k < 5) {
      XTestFakeMotionEvent(sDisplay, DefaultScreen(sDisplay), originX + x(rng), originY + y(rng),
                           0);
    } else if (k < 8) {
      // The button stays down across later steps, which turns the motions between into drags.
      held = !held;
      XTestFakeButtonEvent(sDisplay, 1, held ? True : False, 0);
    } else if (k < 10) {
      // X reports the wheel as buttons 4 and 5.
      const unsigned wheel = k == 8 ? 4 : 5;
      XTestFakeButtonEvent(sDisplay, wheel, True, 0);
      XTestFakeButtonEvent(sDisplay, wheel, False, 0);
    } else if (k == 10 && !held) {
      int sx = 0, sy = 0;
      strip(dial(rng), sx, sy);
      click(sx, sy);
    } else {
      TypeKey(sDisplay, keys[key(rng)]);
    }
    // Every tenth step is the host's turn, 200 in all. Steps 9, 29 and so on use flush, steps 19,
    // 39 and so on process a block.
    if (i % 10 != 9)
      continue;
    XSync(sDisplay, False);
    mHost.FireReadableFds(mPlugin);
    mHost.FireTimers(mPlugin);
    in.Clear();
    in.AddParamValue(static_cast<clap_id>(param(rng)), value(rng));
    if (i % 20 == 9) {
      params->flush(mPlugin, in.List(), out.List());
    } else {
      // Processing starts and stops around each block, so the flush of the next turn never falls
      // inside it.
      ASSERT_TRUE(mPlugin->start_processing(mPlugin));
      buffers.Process(mPlugin, 256, in.List(), out.List());
      mPlugin->stop_processing(mPlugin);
    }
  }
  // A drag still open here could not end its gesture, and the check below would report it.
  if (held)
    XTestFakeButtonEvent(sDisplay, 1, False, 0);
  Pump(4);
  // Collects what the editor sent after the last turn.
  params->flush(mPlugin, NoInputEvents(), out.List());

  // A parameter not seen before starts as false, so an end without any begin is caught too.
  std::map<clap_id, bool> inGesture;
  size_t values = 0;
  for (const OutputEvents::Event& e : out.mEvents) {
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
  // Without any value event the range checks above would pass on nothing.
  EXPECT_GT(values, 0u) << "the storm reached no control";
  EXPECT_EQ(Children().size(), 1u);
  ExpectANormalOpenWorks();
}

// An X server of the test's own, on a display number it picks itself, that
// the test can end while a client is connected.
class PrivateXServer {
public:
  // Xvfb picks a free display, writes its number and a newline to the pipe, and the constructor
  // waits for that line. The newline also means the server is ready for clients.
  PrivateXServer() {
    int ready[2];
    if (pipe(ready) != 0)
      return;
    mPid = fork();
    if (mPid == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1280x800x24", static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers, which belong to the test
      // process this child was copied from.
      _exit(127);
    }
    // With this end still open here, the read below would wait forever if the server died without
    // writing; closed, it gets end of file.
    close(ready[1]);
    char number[16] = {0};
    ssize_t got = 0;
    while (mPid > 0 && got < static_cast<ssize_t>(sizeof number) - 1) {
      // The number may come in pieces, so reading goes on to the newline or until 15 bytes are in.
      const ssize_t n = read(ready[0], number + got, sizeof number - 1 - static_cast<size_t>(got));
      if (n <= 0)
        break;
      got += n;
      if (number[got - 1] == '\n')
        break;
    }
    close(ready[0]);
    // "99" and a newline give got = 3 and the name ":99". An incomplete line leaves the name
    // empty.
    if (got > 0 && number[got - 1] == '\n')
      mName = ":" + std::string(number, static_cast<size_t>(got - 1));
  }
  ~PrivateXServer() { Kill(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Empty when the server did not start.
  const std::string& Name() const { return mName; }
  // Ends the server as a crash would; it leaves its lock and socket behind.
  void Kill() {
    // Makes a second call do nothing, such as the destructor after an explicit Kill. It also keeps
    // -1 away from kill, which would signal every process it may.
    if (mPid <= 0)
      return;
    kill(mPid, SIGKILL);
    // Returns once the server is dead, so its sockets are closed and its files can be removed.
    waitpid(mPid, nullptr, 0);
    mPid = -1;
    if (!mName.empty()) {
      const std::string number = mName.substr(1);
      unlink(("/tmp/.X" + number + "-lock").c_str());
      unlink(("/tmp/.X11-unix/X" + number).c_str());
    }
  }

private:
  pid_t mPid = -1;
  std::string mName;
};

// The X server goes away while the editor is open: the host's next fd or
// timer callback closes the editor, which says so in the host's log; the
// process lives on, the host stops watching the dead connection, and hide,
// show and destroy still answer.
TEST_F(GuiMisuseTest, TheXServerEndingClosesTheEditorAndTheHostLivesOn) {
  const std::string defaultDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // Xlib has no getter for its handlers, but setting one returns the one before. So the default
  // goes in for a moment and the old one straight back; the end of the test compares with these.
  const XErrorHandler errorHandler = XSetErrorHandler(nullptr);
  XSetErrorHandler(errorHandler);
  const XIOErrorHandler ioHandler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(ioHandler);

  // In the first round the fd callback meets the dead connection first. In the second it is never
  // fired after the kill, so the timer alone must notice.
  for (const bool fdFirst : {true, false}) {
    SCOPED_TRACE(fdFirst ? "the fd callback first" : "only the timer");
    PrivateXServer server;
    if (server.Name().empty())
      KEST_SKIP_WITHOUT_WINDOWS("no Xvfb to start");
    // The editor opens its connection where the host's windows are.
    setenv("DISPLAY", server.Name().c_str(), 1);
    // A scope guard, not an owner: its deleter puts DISPLAY back at the end of the round, also
    // when an assertion returns early, and frees nothing.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> restore(
        &defaultDisplay, [](const std::string* d) { setenv("DISPLAY", d->c_str(), 1); });
    Display* hostDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(hostDisplay, nullptr);
    bool hostLost = false;
    // Xlib's default here is to exit the process once a connection is lost. This handler only
    // notes the loss, and hostLost must live until the connection is closed.
    XSetIOErrorExitHandler(
        hostDisplay, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &hostLost);
    const ::Window parent =
        XCreateSimpleWindow(hostDisplay, DefaultRootWindow(hostDisplay), 0, 0, 1200, 800, 0, 0, 0);
    XMapWindow(hostDisplay, parent);
    XSync(hostDisplay, False);

    Make();
    const size_t baseTimers = mHost.mTimers.size(); // none while the editor is closed
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = parent;
    ASSERT_TRUE(mGui->create(mPlugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(mGui->set_parent(mPlugin, &w));
    // Written out because Pump syncs the default server's connection, not this one.
    for (int i = 0; i < 2; ++i) {
      XSync(hostDisplay, False);
      mHost.FireReadableFds(mPlugin);
      mHost.FireTimers(mPlugin);
    }
    ASSERT_EQ(mHost.mFds.size(), 1u);
    ASSERT_EQ(mHost.mTimers.size(), baseTimers + 1); // the 20 ms tick, which draws the frame too
    const size_t logsBefore = mHost.mLogs.size();

    server.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // More than one round, because the loss must be logged once and not again at each callback.
    for (int i = 0; i < 3; ++i) {
      if (fdFirst)
        mHost.FireReadableFds(mPlugin);
      mHost.FireTimers(mPlugin);
    }
    // Fatal, since back() below needs a log entry to exist.
    ASSERT_EQ(mHost.mLogs.size(), logsBefore + 1);
    EXPECT_EQ(mHost.mLogs.back(), "The editor closed: the window system connection was lost");
    EXPECT_EQ(mHost.mLogSeverities.back(), CLAP_LOG_ERROR);
    EXPECT_TRUE(mHost.mFds.empty());
    EXPECT_EQ(mHost.mTimers.size(), baseTimers);

    EXPECT_TRUE(mGui->hide(mPlugin));
    // The editor is still created, but opening needs a connection and the server is gone.
    EXPECT_FALSE(mGui->show(mPlugin)); // no server to open a window on
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(mGui->get_size(mPlugin, &width, &height));
    EXPECT_EQ(width, 1120u);
    mGui->destroy(mPlugin);
    mGui->destroy(mPlugin);
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    EXPECT_TRUE(mHost.mFds.empty());
    EXPECT_EQ(mHost.mLogs.size(), logsBefore + 1);

    // The test's own connection is gone too; Xlib's default would end the
    // process at its close.
    const XIOErrorHandler before = XSetIOErrorHandler([](Display*) { return 0; });
    XCloseDisplay(hostDisplay);
    XSetIOErrorHandler(before);
    // Checked after the close: this connection was not used since the kill, so the close is what
    // runs into the loss.
    EXPECT_TRUE(hostLost);
  }
  // Nothing of the editor's is left installed process-wide.
  EXPECT_EQ(XSetErrorHandler(errorHandler), errorHandler);
  // The setter returns the handler in place, which must be the one noted at the start.
  EXPECT_EQ(XSetIOErrorHandler(ioHandler), ioHandler);

  // The default server still serves a new editor.
  Make();
  ExpectANormalOpenWorks();
}

} // namespace
} // namespace kest::test

#endif
