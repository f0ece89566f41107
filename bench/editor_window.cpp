// What an open editor costs the host's main thread in a real X11 window: the
// plug-in embedded through "clap.gui" (api "x11") in a top-level window of
// the benchmark's own, driven as a host drives it through
// "clap.timer-support" (the 20 ms tick and the redraw timer) and
// "clap.posix-fd-support"; every frame is converted and blitted as the
// window does it (MIT-SHM where the server offers it, as Xvfb does).
// The host's timers run on a simulated clock, as fast as they can. Audio is
// processed with the timing paused. Measured as the process's CPU time: what
// the X server spends is not counted. Skipped without a display (run under
// `xvfb-run -a -s "-screen 0 1920x1200x24"`).
#include <benchmark/benchmark.h>

#include <clap/clap.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <poll.h>
#include <utility>
#include <vector>

#include "framework/editor/igraphics.h"
#include "plugin/kest.h"
#include "support/editor_programme.h"

// After the framework's headers: Xlib's macros (None, Bool) clash with names.
#include <X11/Xlib.h>

namespace {

constexpr int kFillTicks = 320; // a full six-second history
// The analysis display's rectangle, 1064 x 302 canvas units.
constexpr iplug::igraphics::IRECT kDisplayRect{28.f, 70.f, 1092.f, 372.f};

// A host with timer and fd support whose clock the benchmark moves.
class BenchHost {
public:
  BenchHost() {
    mHost = {CLAP_VERSION,
             this,
             "bench",
             "",
             "",
             "1",
             Extension,
             [](const clap_host*) {},
             [](const clap_host*) {},
             [](const clap_host*) {}};
    mTimerSupport = {RegisterTimer, UnregisterTimer};
    mFdSupport = {RegisterFd, ModifyFd, UnregisterFd};
  }
  const clap_host* Host() const { return &mHost; }

  struct Timer {
    clap_id id;
    uint32_t period;
    double next; // ms on the simulated clock
  };
  std::vector<Timer> mTimers;
  std::vector<int> mFds;

  // Runs, in time order, every timer due up to `until` (ms), each followed by
  // the descriptors that are readable then, as a host's event loop would.
  void RunUntil(const clap_plugin* p, double until) {
    const auto* ts =
        static_cast<const clap_plugin_timer_support*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
    const auto* fs = static_cast<const clap_plugin_posix_fd_support*>(
        p->get_extension(p, CLAP_EXT_POSIX_FD_SUPPORT));
    for (;;) {
      Timer* due = nullptr;
      for (Timer& t : mTimers)
        if (t.next <= until && (!due || t.next < due->next))
          due = &t;
      if (!due)
        break;
      due->next += due->period;
      mNow = due->next - due->period;
      ts->on_timer(p, due->id);
      for (int fd : mFds) {
        pollfd q = {fd, POLLIN, 0};
        if (poll(&q, 1, 0) > 0)
          fs->on_fd(p, fd, CLAP_POSIX_FD_READ);
      }
    }
    mNow = until;
  }

private:
  static BenchHost* Self(const clap_host* h) { return static_cast<BenchHost*>(h->host_data); }
  static const void* Extension(const clap_host* h, const char* id) {
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
      return &Self(h)->mTimerSupport;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
      return &Self(h)->mFdSupport;
    return nullptr;
  }
  static bool RegisterTimer(const clap_host* h, uint32_t period, clap_id* id) {
    BenchHost* self = Self(h);
    *id = self->mNextId++;
    self->mTimers.push_back({*id, period, self->mNow + period});
    return true;
  }
  static bool UnregisterTimer(const clap_host* h, clap_id id) {
    auto& t = Self(h)->mTimers;
    std::erase_if(t, [id](const Timer& x) { return x.id == id; });
    return true;
  }
  static bool RegisterFd(const clap_host* h, int fd, clap_posix_fd_flags_t) {
    Self(h)->mFds.push_back(fd);
    return true;
  }
  static bool ModifyFd(const clap_host*, int, clap_posix_fd_flags_t) { return true; }
  static bool UnregisterFd(const clap_host* h, int fd) {
    std::erase(Self(h)->mFds, fd);
    return true;
  }

  clap_host mHost;
  clap_host_timer_support mTimerSupport;
  clap_host_posix_fd_support mFdSupport;
  clap_id mNextId = 1;
  double mNow = 0.0;
};

// One Kest instance processing a programme that clips and limits, its editor
// embedded in a top-level X window at a scale, in a chosen view.
class WindowRig {
public:
  WindowRig(Display* display, double scale, int view) : mDisplay(display) {
    mKest = std::make_unique<kest::Kest>(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    mPlugin->init(mPlugin);
    mPlugin->activate(mPlugin, kest::bench::EditorProgramme::kSampleRate, 1,
                      kest::bench::EditorProgramme::kBlock);
    mPlugin->start_processing(mPlugin);
    mKest->Analysis().SelectView(view);

    const int screen = DefaultScreen(mDisplay);
    mParent = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 1700, 1100, 0, 0,
                                  BlackPixel(mDisplay, screen));
    XMapWindow(mDisplay, mParent);
    XSync(mDisplay, False);
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = mParent;
    // set_parent shows the window; set_size picks the scale.
    mOpen = mGui->create(mPlugin, CLAP_WINDOW_API_X11, false) && mGui->set_parent(mPlugin, &w) &&
            mGui->set_size(mPlugin, static_cast<uint32_t>(std::lround(1120 * scale)),
                           static_cast<uint32_t>(std::lround(710 * scale)));
    for (int i = 0; i < kFillTicks; ++i)
      Tick(true);
    XSync(mDisplay, False);
    Tick(false);
  }
  ~WindowRig() {
    mGui->destroy(mPlugin);
    mPlugin->stop_processing(mPlugin);
    mPlugin->deactivate(mPlugin);
    mPlugin->destroy(mPlugin);
    mKest.release(); // destroy deleted it
    XDestroyWindow(mDisplay, mParent);
    XSync(mDisplay, False);
  }

  bool Open() const { return mOpen; }

  void Audio() { mProgramme.Tick(mPlugin); }

  // The host's main thread for the next 20 ms: the timers due (the tick and
  // the redraw timer) and the window's events.
  void MainThread() {
    mClock += 20.0;
    mHost.RunUntil(mPlugin, mClock);
  }

  void Tick(bool audio) {
    if (audio)
      Audio();
    MainThread();
  }

  // Marks the analysis display's rectangle for redrawing, nothing else.
  void MarkDisplay() {
    if (iplug::igraphics::IGraphics* ui = mKest->GetUI())
      ui->MarkRectDirty(kDisplayRect);
  }

private:
  Display* mDisplay;
  BenchHost mHost;
  std::unique_ptr<kest::Kest> mKest;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_gui* mGui = nullptr;
  ::Window mParent = 0;
  bool mOpen = false;
  kest::bench::EditorProgramme mProgramme;
  double mClock = 0.0;
};

// The benchmark's own connection, for its top-level window; null without a
// display.
Display* BenchDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

bool Skipped(benchmark::State& state) {
  if (BenchDisplay())
    return false;
  state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1920x1200x24\"");
  return true;
}

// The tick is 20 ms: CPU time per tick as a share of one core, and as CPU
// milliseconds per second of an open editor.
void Report(benchmark::State& state) {
  state.counters["core_share_%"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.020 / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ms_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.020 / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): scale in percent; range(1): view (0 Levels, 1 Reduction, 2 Spectrum).
void BM_WindowTickWithAudio(benchmark::State& state) {
  if (Skipped(state))
    return;
  WindowRig rig(BenchDisplay(), static_cast<double>(state.range(0)) / 100.0,
                static_cast<int>(state.range(1)));
  if (!rig.Open()) {
    state.SkipWithError("the editor did not open");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    rig.Audio();
    state.ResumeTiming();
    rig.MainThread();
  }
  Report(state);
}
BENCHMARK(BM_WindowTickWithAudio)
    ->ArgsProduct({{100, 150}, {0, 1, 2}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// No audio: nothing changes, nothing is marked; the timers still run.
void BM_WindowQuiet(benchmark::State& state) {
  if (Skipped(state))
    return;
  WindowRig rig(BenchDisplay(), static_cast<double>(state.range(0)) / 100.0, 2);
  if (!rig.Open()) {
    state.SkipWithError("the editor did not open");
    return;
  }
  for (auto _ : state)
    rig.MainThread();
  Report(state);
}
BENCHMARK(BM_WindowQuiet)
    ->Arg(100)
    ->Arg(150)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// No audio; the display's 1064 x 302 rectangle is marked every 20 ms: the
// redraw and blit of that area alone.
void BM_WindowMarkedRegion(benchmark::State& state) {
  if (Skipped(state))
    return;
  WindowRig rig(BenchDisplay(), static_cast<double>(state.range(0)) / 100.0, 2);
  if (!rig.Open()) {
    state.SkipWithError("the editor did not open");
    return;
  }
  for (auto _ : state) {
    rig.MarkDisplay();
    rig.MainThread();
  }
  Report(state);
}
BENCHMARK(BM_WindowMarkedRegion)
    ->Arg(100)
    ->Arg(150)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
