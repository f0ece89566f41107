// One tick of the editor's periodic update as the Spectrum view pays it: drain
// 20 ms of stereo 48 kHz audio (960 frames, seven or eight capture blocks) from
// the stage capture into the live analysis state, then one live spectrum
// compute over the newest 4096 frames. Filling the capture is the audio
// thread's work and is left out of the timing. The same tick through the
// analysis controller adds the view update's bookkeeping and the greying.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "analysis/analysis_controller.h"
#include "analysis/analysis_state.h"
#include "analysis/spectrum_analyser.h"
#include "analysis/stage_capture.h"

namespace {

using kest::AnalysisState;
using kest::SpectrumAnalyser;
using kest::StageCapture;
using kest::StageFrame;

constexpr double kRate = 48000.0;
constexpr int kTickFrames = 960; // 20 ms at 48 kHz
constexpr size_t kFrameCount = 4096;

std::vector<StageFrame> TestFrames() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> sample(-1.2, 1.2);
  std::uniform_real_distribution<double> db(0.0, 6.0);
  std::vector<StageFrame> frames(kFrameCount);
  for (StageFrame& f : frames) {
    for (int i = 0; i < 6; ++i)
      f[i] = sample(rng);
    f[kest::kClipDepth] = db(rng);
    f[kest::kLimitGR] = db(rng);
  }
  return frames;
}

void Feed(StageCapture& capture, const std::vector<StageFrame>& frames, size_t& at, int count) {
  capture.SyncGeneration();
  for (int k = 0; k < count; ++k, ++at)
    capture.AddFrame(frames[at % kFrameCount], 2, kRate, 0);
}

void BM_PeriodicUpdateStereo48k(benchmark::State& state) {
  auto capture = std::make_unique<StageCapture>();
  auto live = std::make_unique<AnalysisState>();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  const std::vector<StageFrame> frames = TestFrames();
  capture->EditorOpened();
  size_t at = 0;
  // Warm up: a full sample ring, as after a quarter second of an open editor.
  for (int i = 0; i < 12; ++i) {
    Feed(*capture, frames, at, kTickFrames);
    capture->Drain([&](const kest::CaptureBlock& b) { live->ProcessBlock(b); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    Feed(*capture, frames, at, kTickFrames);
    state.ResumeTiming();
    capture->Drain([&](const kest::CaptureBlock& b) { live->ProcessBlock(b); });
    analyser->Compute(*live, 0, live->mNextPosition);
    benchmark::DoNotOptimize(analyser->mBands.data());
    benchmark::ClobberMemory();
  }
  state.counters["bands"] = static_cast<double>(analyser->mBands.size());
}
BENCHMARK(BM_PeriodicUpdateStereo48k);

// Controls that accept everything and draw nothing.
class NoControls : public kest::EditorControls {
public:
  void SetHidden(int, bool) override {}
  bool IsHidden(int) const override { return false; }
  void SetDisabled(int, bool) override {}
  bool IsDisabled(int) const override { return false; }
  void MarkDirty(int) override {}
};

void BM_ControllerTickStereo48k(benchmark::State& state) {
  auto capture = std::make_unique<StageCapture>();
  auto controller = std::make_unique<kest::AnalysisController>();
  NoControls controls;
  controller->SetControls(&controls);
  controller->EditorOpened(*capture);
  const std::vector<StageFrame> frames = TestFrames();
  size_t at = 0;
  for (int i = 0; i < 12; ++i) {
    Feed(*capture, frames, at, kTickFrames);
    controller->PeriodicUpdate(*capture, 0, {});
  }
  for (auto _ : state) {
    state.PauseTiming();
    Feed(*capture, frames, at, kTickFrames);
    state.ResumeTiming();
    controller->PeriodicUpdate(*capture, 0, {});
    benchmark::ClobberMemory();
  }
  state.counters["computes"] =
      static_cast<double>(controller->LiveAnalyser().mComputeCount) / (state.iterations() + 12);
}
BENCHMARK(BM_ControllerTickStereo48k);

} // namespace

BENCHMARK_MAIN();
