// Speed of kest-host's true-peak meter per stereo frame at 48 kHz (8x),
// beside libebur128's 4x true peak on the same signal in the same pieces.
#include "true_peak_meter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr size_t kPiece = 4800; // analyse reads 100 ms at a time

// Ten seconds of loud noise, hard-clipped at full scale, interleaved stereo.
const std::vector<double>& Programme() {
  static const std::vector<double> signal = [] {
    std::vector<double> s(2 * static_cast<size_t>(kRate) * 10);
    std::mt19937_64 rng(1770);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (double& x : s)
      x = std::clamp(noise(rng), -1.0, 1.0);
    return s;
  }();
  return signal;
}

void TruePeakMeter(benchmark::State& state) {
  const std::vector<double>& x = Programme();
  const size_t frames = x.size() / 2;
  for (auto _ : state) {
    kest_host::TruePeakMeter meter(2, kRate);
    for (size_t at = 0; at < frames; at += kPiece)
      meter.Add(x.data() + 2 * at, std::min(kPiece, frames - at));
    benchmark::DoNotOptimize(meter.Peak());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}
BENCHMARK(TruePeakMeter)->Unit(benchmark::kMillisecond);

void Ebur128TruePeak4x(benchmark::State& state) {
  const std::vector<double>& x = Programme();
  const size_t frames = x.size() / 2;
  for (auto _ : state) {
    ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_TRUE_PEAK);
    for (size_t at = 0; at < frames; at += kPiece)
      ebur128_add_frames_double(meter, x.data() + 2 * at, std::min(kPiece, frames - at));
    double peak = 0.0;
    ebur128_true_peak(meter, 0, &peak);
    benchmark::DoNotOptimize(peak);
    ebur128_destroy(&meter);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}
BENCHMARK(Ebur128TruePeak4x)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
