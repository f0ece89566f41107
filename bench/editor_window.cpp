// What an open editor costs in a real X11 window: the plug-in embedded
// through "clap.gui" (api "x11") in a top-level window of the benchmark's
// own, driven as a host drives it through "clap.timer-support" (the 20 ms
// tick, which draws the frame) and "clap.posix-fd-support"; every frame is
// blitted as the window does it (MIT-SHM where the server offers it, as
// Xvfb does). Skipped without a display (run under
// `xvfb-run -a -s "-screen 0 2560x1600x24"`).
//
// Two ways of measuring:
// - BM_WindowTick...: the host's timers on a simulated clock, as fast as they
//   can run, audio processed with the timing paused; the process's CPU time
//   per 20 ms. Steady, and what callgrind counts (toggle on
//   "*WindowRig::MeasuredMainThread*"; KEST_BENCH_TICKS plays that many
//   ticks, so that counts compare).
// - BM_WindowRealTime: what a host sees. Audio in real time on a thread of
//   its own (48 kHz stereo, 240-frame blocks), each timer at its own period
//   on the steady clock, the window's descriptor polled between them, for
//   KEST_BENCH_SECONDS (default 4) with the editor open and as long with it
//   never opened; the counters are the differences, as shares of one core,
//   of this process and of the X server (found by its display number).
// Scales: 100 and 150 are draw scales (1120 x 710, 1680 x 1065); 200 is
// screen scale 2 (2240 x 1420). Views: 0 Levels, 1 Reduction, 2 Spectrum,
// 3 Spectrum at peak.
#include <benchmark/benchmark.h>

#include <clap/clap.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/editor/igraphics.h"
#include "plugin/kest.h"
#include "support/editor_programme.h"
#include "support/processing_kest.h"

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

  // Runs the timers at their own periods on the steady clock for `seconds`,
  // polling the registered descriptors between them, as a host's main loop.
  void RunRealTime(const clap_plugin* p, double seconds) {
    const auto* ts =
        static_cast<const clap_plugin_timer_support*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
    const auto* fs = static_cast<const clap_plugin_posix_fd_support*>(
        p->get_extension(p, CLAP_EXT_POSIX_FD_SUPPORT));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto ms = [&] {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (Timer& t : mTimers)
      t.next = static_cast<double>(t.period);
    const double end = seconds * 1000.0;
    std::vector<pollfd> fds;
    for (double now = ms(); now < end; now = ms()) {
      double due = end;
      for (std::size_t i = 0; i < mTimers.size(); ++i) {
        Timer& t = mTimers[i];
        if (t.next <= now) {
          // A late timer fires once and keeps its period from now.
          t.next = std::max(t.next + t.period, now);
          if (ts)
            ts->on_timer(p, t.id);
        }
        if (i < mTimers.size())
          due = std::min(due, mTimers[i].next);
      }
      fds.clear();
      for (int fd : mFds)
        fds.push_back({fd, POLLIN, 0});
      const int wait = std::max(0, static_cast<int>(std::ceil(due - ms())));
      if (poll(fds.data(), fds.size(), wait) > 0 && fs)
        for (const pollfd& q : fds)
          if (q.revents & POLLIN)
            fs->on_fd(p, q.fd, CLAP_POSIX_FD_READ);
    }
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
  // scale: 1.0 or 1.5 is a draw scale, 2.0 the screen scale 2 at draw scale
  // 1; view 3 is the Spectrum view at peak. Without `open`, the editor is
  // never opened.
  WindowRig(Display* display, double scale, int view, bool open = true, int fillTicks = kFillTicks)
      : mDisplay(display) {
    if (view == 3) {
      if (!mKest->Analysis().View().atPeak)
        mKest->Analysis().ToggleAtPeak();
    } else {
      mKest->Analysis().SelectView(view);
    }
    if (!open) {
      mOpen = true;
      return;
    }

    const int screen = DefaultScreen(mDisplay);
    mParent = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 1700, 1100, 0, 0,
                                  BlackPixel(mDisplay, screen));
    XMapWindow(mDisplay, mParent);
    XSync(mDisplay, False);
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = mParent;
    // set_parent shows the window; set_scale and set_size pick the scales.
    const double screenScale = scale >= 2.0 ? 2.0 : 1.0;
    mOpen = mGui->create(mPlugin, CLAP_WINDOW_API_X11, false) && mGui->set_parent(mPlugin, &w) &&
            mGui->set_scale(mPlugin, screenScale) &&
            mGui->set_size(mPlugin, static_cast<uint32_t>(std::lround(1120 * scale)),
                           static_cast<uint32_t>(std::lround(710 * scale)));
    for (int i = 0; i < fillTicks; ++i)
      Tick(true);
    XSync(mDisplay, False);
    Tick(false);
  }
  ~WindowRig() {
    if (mGui)
      mGui->destroy(mPlugin);
    if (mParent)
      XDestroyWindow(mDisplay, mParent);
    XSync(mDisplay, False);
  }

  bool Open() const { return mOpen; }

  void Audio() { mProgramme.Tick(mPlugin); }

  // Real time for `seconds`: audio on a thread of its own, a block every
  // 5 ms, and the host's main loop here.
  void RealTime(double seconds) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      auto next = std::chrono::steady_clock::now();
      while (!stop.load(std::memory_order_relaxed)) {
        mProgramme.Block(mPlugin);
        next += std::chrono::microseconds(5000);
        std::this_thread::sleep_until(next);
      }
    });
    mHost.RunRealTime(mPlugin, seconds);
    stop = true;
    audio.join();
  }

  // MainThread() of a measured tick: not inlined, for callgrind.
  [[gnu::noinline]] void MeasuredMainThread() { MainThread(); }

  // The host's main thread for the next 20 ms: the timers due (the tick)
  // and the window's events.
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
  kest::bench::ProcessingKest mInstance{mHost.Host()};
  kest::Kest* mKest = mInstance.Instance();
  const clap_plugin* mPlugin = mInstance.Plugin();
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
  const double ticks = static_cast<double>(state.iterations());
  state.counters["core_share_%"] = benchmark::Counter(
      ticks * 0.020 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ms_per_s"] = benchmark::Counter(
      ticks * 0.020 / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): scale in percent; range(1): view (0 Levels, 1 Reduction, 2 Spectrum).
// One iteration is one tick; with KEST_BENCH_TICKS (FixedTicks) a run plays
// that many, so that two builds count instructions (callgrind) over the
// same stretch of the programme.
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
    rig.MeasuredMainThread();
  }
  Report(state);
}
// KEST_BENCH_TICKS: a fixed number of ticks instead of a measured time.
void FixedTicks(benchmark::internal::Benchmark* b) {
  const char* s = std::getenv("KEST_BENCH_TICKS");
  if (const long n = s ? std::atol(s) : 0; n > 0)
    b->Iterations(n);
}

BENCHMARK(BM_WindowTickWithAudio)
    ->ArgsProduct({{100, 150, 200}, {0, 1, 2, 3}})
    ->Apply(FixedTicks)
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
    rig.MeasuredMainThread();
  Report(state);
}
BENCHMARK(BM_WindowQuiet)
    ->Arg(100)
    ->Arg(150)
    ->Apply(FixedTicks)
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
    rig.MeasuredMainThread();
  }
  Report(state);
}
BENCHMARK(BM_WindowMarkedRegion)
    ->Arg(100)
    ->Arg(150)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// CPU seconds of a process: the scheduler's time on a CPU for each of its
// threads, in nanoseconds (/proc/PID/task/TID/schedstat), rather than the
// user and system ticks of /proc/PID/stat, whose 10 ms steps are a quarter
// of a per cent over a 4 s stretch.
double ProcessSeconds(int pid) {
  if (pid <= 0)
    return 0.0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir)
    return 0.0;
  unsigned long long ns = 0;
  bool read = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.')
      continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    unsigned long long onCpu = 0;
    if (in >> onCpu) {
      ns += onCpu;
      read = true;
    }
  }
  closedir(dir);
  // A kernel without the scheduler's statistics: no figure rather than 0.
  return read ? 1e-9 * static_cast<double>(ns) : std::nan("");
}

// The X server of $DISPLAY: a process named Xvfb or Xorg whose arguments
// hold the display's ":n".
int XServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (!display)
    return 0;
  std::string name(display);
  name = name.substr(0, name.find('.', name.find(':')));
  DIR* proc = opendir("/proc");
  if (!proc)
    return 0;
  int found = 0;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0)
      continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
    std::string arg;
    std::vector<std::string> args;
    while (std::getline(in, arg, '\0'))
      args.push_back(arg);
    if (args.empty())
      continue;
    const std::string& program = args[0];
    const bool server = program.ends_with("Xvfb") || program.ends_with("Xorg");
    for (std::size_t i = 1; server && i < args.size(); ++i)
      if (args[i] == name)
        found = pid;
  }
  closedir(proc);
  return found;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double BenchSeconds() {
  const char* s = std::getenv("KEST_BENCH_SECONDS");
  const double v = s ? std::atof(s) : 0.0;
  return v > 0.0 ? v : 4.0;
}

// range(0): scale; range(1): view. One iteration: the editor open for the
// stretch, then never opened for as long.
void BM_WindowRealTime(benchmark::State& state) {
  if (Skipped(state))
    return;
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  const int view = static_cast<int>(state.range(1));
  const double seconds = BenchSeconds();
  const int server = XServerPid();
  double process[2] = {0, 0}, xserver[2] = {0, 0};
  for (auto _ : state) {
    for (int phase = 0; phase < 2; ++phase) {
      WindowRig rig(BenchDisplay(), scale, view, phase == 0, 0);
      if (!rig.Open()) {
        state.SkipWithError("the editor did not open");
        return;
      }
      // A second to settle: the history fills, the caches warm.
      rig.RealTime(1.0);
      const double p0 = ProcessCpuSeconds(), x0 = ProcessSeconds(server);
      rig.RealTime(seconds);
      process[phase] = ProcessCpuSeconds() - p0;
      xserver[phase] = ProcessSeconds(server) - x0;
    }
  }
  state.counters["editor_core_%"] = 100.0 * (process[0] - process[1]) / seconds;
  state.counters["xserver_core_%"] = 100.0 * (xserver[0] - xserver[1]) / seconds;
  state.counters["open_core_%"] = 100.0 * process[0] / seconds;
  state.counters["never_opened_core_%"] = 100.0 * process[1] / seconds;
  if (!server)
    state.counters["xserver_core_%"] = -1; // no server found
}
BENCHMARK(BM_WindowRealTime)
    ->ArgsProduct({{100, 150, 200}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
