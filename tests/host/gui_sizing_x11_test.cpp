// The editor's size on an X desktop that sets its own scale (Xft.dpi), and a
// seeded random walk over the editor extension with odd values and a host
// that sometimes answers request_resize at once: after every step get_size
// is the window's size, and at the end nothing of the editor is left.

#ifndef _WIN32

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/clap_test_host.h"
#include "support/window_system.h"

// After the plug-in's headers: Xlib's macros clash with their names.
#include "host/host_window.h"
#include <X11/Xatom.h>

namespace kest::test {
namespace {

struct Size {
  uint32_t w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.w << " x " << s.h;
}

// The desktop's resources as a settings daemon publishes them; gone again
// when the test ends.
class DesktopDpi {
public:
  explicit DesktopDpi(int dpi) {
    const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    Display* d = HostWindow::XDisplay();
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.c_str()),
                    static_cast<int>(text.size()));
    XSync(d, False);
  }
  ~DesktopDpi() {
    Display* d = HostWindow::XDisplay();
    XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
    XSync(d, False);
  }
  DesktopDpi(const DesktopDpi&) = delete;
  DesktopDpi& operator=(const DesktopDpi&) = delete;
};

// Shared memory segments this process created that still exist.
int SegmentsOfThisProcess() {
  std::ifstream in("/proc/sysvipc/shm");
  std::string line;
  std::getline(in, line); // the heading
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long key = 0, shmid = 0, perms = 0, size = 0, cpid = 0;
    fields >> key >> shmid >> perms >> size >> cpid;
    n += cpid == static_cast<long>(getpid());
  }
  return n;
}

class GuiSizingX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    mHost.mOfferTimerSupport = true;
    mHost.mOfferPosixFdSupport = true;
    ASSERT_TRUE(mModule.Loaded()) << mModule.Error();
    if (!mParent.Valid())
      KEST_SKIP_WITHOUT_WINDOWS("no window system (the test command runs these under xvfb-run)");
  }
  void TearDown() override {
    if (mPlugin)
      mPlugin->destroy(mPlugin);
  }
  void Make() {
    mPlugin = mModule.Create(mHost);
    ASSERT_NE(mPlugin, nullptr);
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    ASSERT_NE(mGui, nullptr);
  }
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
  Size Window() const {
    const auto kids = mParent.Children();
    if (kids.empty())
      return {};
    int w = 0, h = 0;
    HostWindow::Size(kids[0], w, h);
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }

  TestHost mHost;
  PluginModule mModule{KestModulePath()};
  HostWindow mParent;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_gui* mGui = nullptr;
};

// Without a set_scale the desktop's scale rules, whole numbers only (120
// and 144 dots per inch are shown at 1), from the first get_size on.
TEST_F(GuiSizingX11Test, TheDesktopsScaleBeforeTheWindowExistsAndAtEveryOpening) {
  const struct {
    int dpi;
    Size size;
  } cases[] = {{96, {1120, 710}}, {120, {1120, 710}}, {144, {1120, 710}}, {192, {2240, 1420}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    DesktopDpi desktop(c.dpi);
    mHost.mResizeRequests = 0;
    Make();
    ASSERT_TRUE(mGui->create(mPlugin, kApi, false));
    EXPECT_EQ(GetSize(), c.size);
    ASSERT_TRUE(SetParent());
    mParent.Pump(mHost, mPlugin);
    EXPECT_EQ(Window(), c.size);
    EXPECT_EQ(GetSize(), c.size);
    EXPECT_EQ(mHost.mResizeRequests, 0);
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
  }
  // The desktop changes while the editor is hidden: it opens at the new
  // scale and asks the host to follow.
  Make();
  ASSERT_TRUE(mGui->create(mPlugin, kApi, false));
  {
    DesktopDpi desktop(192);
    ASSERT_TRUE(SetParent());
    ASSERT_TRUE(mGui->hide(mPlugin));
  }
  mHost.mResizeRequests = 0;
  ASSERT_TRUE(mGui->show(mPlugin));
  mParent.Pump(mHost, mPlugin);
  EXPECT_EQ(Window(), (Size{1120, 710}));
  EXPECT_EQ(GetSize(), (Size{1120, 710}));
  EXPECT_EQ(mHost.mResizeRequests, 1);
  EXPECT_EQ((Size{mHost.mLastResizeWidth, mHost.mLastResizeHeight}), (Size{1120, 710}));
}

TEST_F(GuiSizingX11Test, RandomWalkKeepsGetSizeAndTheWindowTogether) {
  const char* given = std::getenv("KEST_SEED");
  const unsigned seed =
      given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  // Printed first, so that a crash too can be repeated.
  std::cerr << "random walk seed " << seed << " (KEST_SEED repeats it)\n";
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KEST_SEED repeats it)");
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const double scales[] = {1.0,
                           1.25,
                           1.5,
                           2.0,
                           0.5,
                           4.0,
                           3.3,
                           0.0,
                           -1.0,
                           0.49,
                           4.01,
                           1e9,
                           std::numeric_limits<double>::quiet_NaN()};
  const uint32_t odd[] = {0,    1,    100,  460,    729,
                          1399, 2240, 6720, 100000, std::numeric_limits<uint32_t>::max()};
  const auto anySide = [&]() -> uint32_t {
    return pick(4) == 0 ? odd[pick(static_cast<int>(std::size(odd)))]
                        : static_cast<uint32_t>(300 + pick(3000));
  };
  bool answerAtOnce = false;
  mHost.mOnResizeRequest = [&](uint32_t w, uint32_t h) {
    if (answerAtOnce && mPlugin)
      mGui->set_size(mPlugin, w, h);
  };

  // The host's loop without waiting: the server has handled every request
  // when XSync returns, and the editor's own connection reads what it sent.
  const auto serve = [&] {
    XSync(HostWindow::XDisplay(), False);
    mHost.FireReadableFds(mPlugin);
    mHost.FireTimers(mPlugin);
  };

  Make();
  bool created = false;
  const int steps = 2000;
  for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
    answerAtOnce = pick(2) == 0;
    std::string what;
    switch (pick(12)) {
    case 0:
      what = "create";
      created = mGui->create(mPlugin, kApi, false) || created;
      break;
    case 1: {
      const double s = scales[pick(static_cast<int>(std::size(scales)))];
      what = "set_scale " + std::to_string(s);
      const bool ok = mGui->set_scale(mPlugin, s);
      EXPECT_EQ(ok, s >= 0.5 && s <= 4.0) << what;
      break;
    }
    case 2:
    case 3: {
      const uint32_t w = anySide(), h = anySide();
      what = "set_size " + std::to_string(w) + " x " + std::to_string(h);
      Size adjusted{w, h};
      mGui->adjust_size(mPlugin, &adjusted.w, &adjusted.h);
      if (mGui->set_size(mPlugin, w, h)) {
        EXPECT_EQ(GetSize(), adjusted) << what; // set_size gives what adjust_size says
      }
      break;
    }
    case 4: {
      Size s{anySide(), anySide()};
      what = "adjust_size";
      mGui->adjust_size(mPlugin, &s.w, &s.h);
      Size again = s;
      mGui->adjust_size(mPlugin, &again.w, &again.h);
      EXPECT_EQ(again, s) << "adjust_size of an adjusted size";
      break;
    }
    case 5:
      what = "set_parent";
      SetParent();
      break;
    case 6:
      what = "show";
      mGui->show(mPlugin);
      break;
    case 7:
      what = "hide";
      mGui->hide(mPlugin);
      break;
    case 8:
      what = "destroy";
      if (pick(3) == 0) {
        mGui->destroy(mPlugin);
        created = false;
      }
      break;
    case 9:
    case 10: {
      what = "corner drag";
      const auto kids = mParent.Children();
      if (kids.empty())
        break;
      const Size s = GetSize();
      const int x0 = static_cast<int>(s.w) - 5, y0 = static_cast<int>(s.h) - 5;
      HostWindow::Press(kids[0], x0, y0);
      mParent.Pump(mHost, mPlugin, 1);
      const double k = 0.5 + pick(100) / 100.0;
      HostWindow::Drag(kids[0], static_cast<int>(x0 * k), static_cast<int>(y0 * k));
      mParent.Pump(mHost, mPlugin, 1);
      HostWindow::Release(kids[0], 0, 0);
      break;
    }
    default:
      what = "timers";
      break;
    }
    serve();
    const Size told = GetSize();
    Size adjusted = told;
    mGui->adjust_size(mPlugin, &adjusted.w, &adjusted.h);
    EXPECT_EQ(adjusted, told) << "step " << step << " after " << what;
    if (!mParent.Children().empty()) {
      EXPECT_EQ(Window(), told) << "step " << step << " after " << what;
    }
  }
  (void)created;
  mPlugin->destroy(mPlugin);
  mPlugin = nullptr;
  XSync(HostWindow::XDisplay(), False);
  EXPECT_TRUE(mParent.Children().empty());
  EXPECT_TRUE(mHost.mTimers.empty());
  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(SegmentsOfThisProcess(), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEST_ADDRESS_SPACE_LIMIT_WORKS 0 // sanitizers reserve terabytes
#else
#define KEST_ADDRESS_SPACE_LIMIT_WORKS 1
#endif

// The process's mapped memory in bytes.
std::size_t MappedBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0;
  in >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Under a memory limit, an editor that cannot grow closes with a message in
// the host's log, and the host goes on (an allocation failure once escaped
// a noexcept call and ended it). In a child process of its own, with a
// connection of its own to the server.
TEST_F(GuiSizingX11Test, AnEditorWithoutMemoryToGrowClosesAndTheHostGoesOn) {
  if (!KEST_ADDRESS_SPACE_LIMIT_WORKS)
    GTEST_SKIP() << "an address space limit does not work under a sanitizer";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto fail = [](int code) { _exit(code); };
    Display* d = XOpenDisplay(nullptr);
    if (!d)
      fail(10);
    const ::Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1800, 1200, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    TestHost host;
    host.mOfferTimerSupport = true;
    host.mOfferPosixFdSupport = true;
    PluginModule module(KestModulePath());
    const clap_plugin* p = module.Create(host);
    if (!p)
      fail(11);
    const auto* gui = static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
    clap_window w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = parent;
    if (!gui->create(p, CLAP_WINDOW_API_X11, false) || !gui->set_scale(p, 1.0) ||
        !gui->set_parent(p, &w))
      fail(12);
    host.FireTimers(p);
    // Room for the editor as it is, not for one twenty times as large.
    const rlimit limit{MappedBytes() + (48u << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    const bool grown = gui->set_scale(p, 4.0) && gui->set_size(p, 6720, 4260);
    host.FireTimers(p);
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &none);
    if (grown)
      fail(13);
    bool logged = false;
    for (const std::string& m : host.mLogs)
      logged = logged || m == "The editor closed: there was not enough memory";
    if (!logged)
      fail(14);
    ::Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, parent, &root, &up, &kids, &n);
    if (kids)
      XFree(kids);
    if (n != 0)
      fail(15);
    // With memory again, the editor opens once more.
    if (!gui->show(p))
      fail(16);
    p->destroy(p);
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace kest::test

#endif
