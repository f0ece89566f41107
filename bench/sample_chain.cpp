// Cost of the sample chain's frame step per stereo frame, beside the floor of
// copying the same buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "dsp/parameter_snapshot.h"
#include "dsp/sample_chain.h"
#include "dsp/stage_frame.h"

namespace {

constexpr int kFrames = 4096;

struct Buffers {
  std::vector<double> mIn[2];
  std::vector<double> mOut[2];

  explicit Buffers(double rms) {
    std::mt19937 rng(1234);
    std::normal_distribution<double> noise(0.0, rms);
    for (int c = 0; c < 2; ++c) {
      mIn[c].resize(kFrames);
      mOut[c].assign(kFrames, 0.0);
      for (double& x : mIn[c])
        x = noise(rng);
    }
  }
};

double RmsOfDbfs(double dbfs) {
  return std::pow(10.0, dbfs / 20.0);
}

void ReportPerFrame(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(kFrames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: noise level in dBFS RMS, clipper on, limiter on.
void BM_FrameStep(benchmark::State& state) {
  Buffers b(RmsOfDbfs(static_cast<double>(state.range(0))));
  kest::ParameterSnapshot p = kest::kParameterDefaults;
  p[kest::kParamClipperEnabled] = static_cast<double>(state.range(1));
  p[kest::kParamLimiterEnabled] = static_cast<double>(state.range(2));
  kest::SampleChain chain;
  chain.Prepare(48000.0);
  chain.UpdateParameters(p);
  kest::StageFrame frame{};
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      chain.ProcessFrame(frame, {b.mIn[0][i], b.mIn[1][i]}, 2);
      b.mOut[0][i] = frame[kest::kOutput0];
      b.mOut[1][i] = frame[kest::kOutput1];
    }
    benchmark::DoNotOptimize(b.mOut[0].data());
    benchmark::DoNotOptimize(b.mOut[1].data());
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_FrameStep)
    ->ArgNames({"dBFS", "clipper", "limiter"})
    ->Args({-20, 1, 1}) // (a) defaults, little in the knee
    ->Args({-6, 1, 1})  // (b) much in the knee and limiting
    ->Args({-20, 0, 1}) // (c) clipper off
    ->Args({-6, 0, 1})
    ->Args({-20, 1, 0}) // (d) limiter off
    ->Args({-6, 1, 0});

// The floor: copying the same stereo buffers.
void BM_CopyFloor(benchmark::State& state) {
  Buffers b(0.1);
  for (auto _ : state) {
    std::memcpy(b.mOut[0].data(), b.mIn[0].data(), kFrames * sizeof(double));
    std::memcpy(b.mOut[1].data(), b.mIn[1].data(), kFrames * sizeof(double));
    benchmark::DoNotOptimize(b.mOut[0].data());
    benchmark::DoNotOptimize(b.mOut[1].data());
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_CopyFloor);

} // namespace

BENCHMARK_MAIN();
