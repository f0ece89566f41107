// What an open editor costs the host's main thread: per 20 ms tick, the
// framework's timer (host values to the controls, then the periodic update
// with its drain, view update and spectra) and the frames that follow it (the
// redraw of what was marked into the backbuffer). The audio is processed
// through the plug-in's process call with the timing paused: that is the
// audio thread's share. Reported as CPU time per tick and as a share of one
// core (the tick is 20 ms). "Quiet" ticks have no audio: nothing changes.
#include <benchmark/benchmark.h>

#include <clap/clap.h>

#include <memory>

#include "framework/editor/headless_window.h"
#include "plugin/kest.h"
#include "support/editor_programme.h"
#include "support/processing_kest.h"

namespace {

constexpr int kFillTicks = 320; // 6.4 s

const void* NoExtension(const clap_host*, const char*) {
  return nullptr;
}
void Nothing(const clap_host*) {}

const clap_host kHost = {CLAP_VERSION, nullptr,     "bench", "",      "",
                         "1",          NoExtension, Nothing, Nothing, Nothing};

// One Kest instance processing a programme that clips and limits, with its
// editor open headless at a scale, in a chosen view.
class EditorRig {
public:
  EditorRig(float scale, int view) {
    mWindow = std::make_unique<iplug::igraphics::HeadlessWindow>(*mKest);
    mWindow->Open(1.f);
    mWindow->UI()->SetDrawScale(scale);
    mKest->Analysis().SelectView(view);
    // A full sample ring and six-second history first, as after a while of
    // playing: the curves are as long as they get.
    for (int i = 0; i < kFillTicks; ++i) {
      Audio();
      mKest->OnTimer();
    }
    mWindow->Frame();
  }
  ~EditorRig() { mWindow.reset(); } // the editor closes before the instance goes

  void Audio() { mProgramme.Tick(mPlugin); }

  // The main thread's share of one tick: the timer, then the frames a window
  // runs until the next tick (the marks are all redrawn by the first).
  void MainThread() {
    mKest->OnTimer();
    mWindow->Frame();
  }

  void Tick(bool audio) {
    if (audio)
      Audio();
    MainThread();
  }

private:
  kest::bench::ProcessingKest mInstance{&kHost};
  kest::Kest* mKest = mInstance.Instance();
  const clap_plugin* mPlugin = mInstance.Plugin();
  std::unique_ptr<iplug::igraphics::HeadlessWindow> mWindow;
  kest::bench::EditorProgramme mProgramme;
};

void Report(benchmark::State& state) {
  state.counters["core_share_%"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.020 / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): scale in percent; range(1): view (0 Levels, 1 Reduction, 2 Spectrum).
void BM_EditorTickWithAudio(benchmark::State& state) {
  EditorRig rig(static_cast<float>(state.range(0)) / 100.f, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    rig.Audio();
    state.ResumeTiming();
    rig.MainThread();
  }
  Report(state);
}
BENCHMARK(BM_EditorTickWithAudio)
    ->ArgsProduct({{100, 150}, {0, 1, 2}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_EditorTickQuiet(benchmark::State& state) {
  EditorRig rig(static_cast<float>(state.range(0)) / 100.f, 2);
  for (auto _ : state)
    rig.MainThread();
  Report(state);
}
BENCHMARK(BM_EditorTickQuiet)
    ->Arg(100)
    ->Arg(150)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
