// Speed of the loudness meter per stereo frame, beside libebur128 measuring
// the same signal in the same block size.
#include "analysis/loudness_meter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlockFrames = 512;

// Interleaved stereo.
using Signal = std::vector<double>;

// Ten seconds of programme-like noise around -20 dBFS.
const Signal& Programme() {
  // Built on the first call, which happens before the timed loop starts. The fixed seed gives both
  // meters the same samples; a deviation of 0.1 is an RMS of 20 * log10(0.1) = -20 dB.
  static const Signal signal = [] {
    const int frames = static_cast<int>(kRate) * 10;
    Signal s(2 * static_cast<size_t>(frames));
    std::mt19937_64 rng(1770);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (double& x : s)
      x = noise(rng);
    return s;
  }();
  return signal;
}

// Half a second of loud noise, then five seconds of digital silence: the
// filter states decay toward the subnormal range during the silence.
const Signal& BurstThenSilence() {
  // 24000 frames of noise and 240000 of zeros; the vector starts out zeroed, so only the burst is
  // written.
  static const Signal signal = [] {
    const int burst = static_cast<int>(kRate) / 2;
    const int frames = burst + static_cast<int>(kRate) * 5;
    Signal s(2 * static_cast<size_t>(frames), 0.0);
    std::mt19937_64 rng(3341);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (int i = 0; i < 2 * burst; ++i)
      s[i] = noise(rng);
    return s;
  }();
  return signal;
}

// Inverting the rate gives elapsed time divided by frames: 480000 frames in 4.8 ms print as 10 ns.
void SetCounters(benchmark::State& state, int64_t frames) {
  state.SetItemsProcessed(frames);
  // Printed as time per stereo frame.
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The meter is prepared once and never reset between iterations, so repeated passes form one long
// programme and a new burst follows the previous pass's silence.
void RunKest(benchmark::State& state, const Signal& signal) {
  kest::LoudnessMeter meter;
  meter.Prepare(kRate);
  const int frames = static_cast<int>(signal.size() / 2);
  int64_t done = 0;
  for (auto _ : state) {
    for (int start = 0; start < frames; start += kBlockFrames) {
      // The last block may be short: 480000 frames are 937 full blocks and one of 256.
      const int end = std::min(start + kBlockFrames, frames);
      const double* p = signal.data() + 2 * static_cast<size_t>(start);
      for (int i = start; i < end; ++i, p += 2)
        meter.AddFrame(p, 2);
    }
    // Read once per pass, within the timed work.
    benchmark::DoNotOptimize(meter.IntegratedLoudness());
    done += frames;
  }
  SetCounters(state, done);
}

void RunEbur128(benchmark::State& state, const Signal& signal) {
  // The mode asks for integrated loudness. The state belongs to this function until
  // ebur128_destroy, which takes the pointer's address.
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_I);
  const int frames = static_cast<int>(signal.size() / 2);
  int64_t done = 0;
  for (auto _ : state) {
    for (int start = 0; start < frames; start += kBlockFrames) {
      const int count = std::min(kBlockFrames, frames - start);
      // The count is in frames while the pointer moves in samples, hence the factor of 2 on the
      // offset alone.
      ebur128_add_frames_double(st, signal.data() + 2 * static_cast<size_t>(start),
                                static_cast<size_t>(count));
    }
    // Makes the compiler treat the library state as observed after each pass.
    benchmark::ClobberMemory();
    done += frames;
  }
  double global = 0.0;
  ebur128_loudness_global(st, &global);
  benchmark::DoNotOptimize(global);
  ebur128_destroy(&st);
  SetCounters(state, done);
}

void BM_Kest_Programme(benchmark::State& state) {
  RunKest(state, Programme());
}
void BM_Ebur128_Programme(benchmark::State& state) {
  RunEbur128(state, Programme());
}
void BM_Kest_BurstThenSilence(benchmark::State& state) {
  RunKest(state, BurstThenSilence());
}
void BM_Ebur128_BurstThenSilence(benchmark::State& state) {
  RunEbur128(state, BurstThenSilence());
}

// Each signal is run through both meters in turn, so comparable results print next to each other.
BENCHMARK(BM_Kest_Programme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ebur128_Programme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kest_BurstThenSilence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ebur128_BurstThenSilence)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
