// The stage spectrum: a whole compute for a stereo state (four 4096-point
// transforms and the bands), the transform alone, and FFTW doing the same
// complex transforms as the reference from the field. memcpy of the work
// buffer is the floor that every transform case also pays.
#include "analysis/spectrum_analyser.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using kest::AnalysisState;
using kest::CaptureBlock;
using kest::SpectrumAnalyser;

constexpr int kN = SpectrumAnalyser::kSize;

AnalysisState stereo_state() {
  AnalysisState s;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int b = 0; b < 80; ++b) { // 10,240 frames at 48 kHz
    CaptureBlock block{};
    for (auto& r : block.records) {
      for (int c = 0; c < 2; ++c) {
        r.input[c] = u(rng);
        r.post_clip[c] = 0.8f * r.input[c];
        r.output[c] = 0.5f * r.input[c];
      }
      r.clip_depth = 0.5f + 0.5f * u(rng);
      r.limit_gr = 1.0f + 0.5f * u(rng);
    }
    block.start_position = static_cast<uint64_t>(b) * kest::kCaptureBlockFrames;
    block.generation = 1;
    block.sample_rate = 48000.0;
    block.channel_count = 2;
    s.ProcessBlock(block);
  }
  return s;
}

std::vector<std::complex<double>> random_input() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::complex<double>> in(kN);
  for (auto& v : in)
    v = {u(rng), u(rng)};
  return in;
}

void BM_ComputeStereo(benchmark::State& st) {
  const AnalysisState s = stereo_state();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    analyser->Compute(s, 0, s.next_position);
    benchmark::DoNotOptimize(analyser->bands.data());
    benchmark::ClobberMemory();
  }
  st.counters["bands"] = static_cast<double>(analyser->bands.size());
}
BENCHMARK(BM_ComputeStereo);

// Each transform case copies its input in first, so they all pay the same copy.
void BM_WorkBufferCopy(benchmark::State& st) {
  const auto in = random_input();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    std::memcpy(analyser->work.data(), in.data(), sizeof(analyser->work));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorkBufferCopy);

void BM_Transform(benchmark::State& st) {
  const auto in = random_input();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    std::memcpy(analyser->work.data(), in.data(), sizeof(analyser->work));
    analyser->Transform();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Transform);

// FFTW in place on a 4096-point complex buffer; arg 0: FFTW_ESTIMATE, 1: FFTW_MEASURE.
void BM_FftwTransform(benchmark::State& st) {
  const auto in = random_input();
  auto* buf = fftw_alloc_complex(kN);
  fftw_plan plan =
      fftw_plan_dft_1d(kN, buf, buf, FFTW_FORWARD, st.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE);
  for (auto _ : st) {
    std::memcpy(buf, in.data(), sizeof(fftw_complex) * kN);
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(buf);
}
BENCHMARK(BM_FftwTransform)->Arg(0)->Arg(1);

// The four transforms of a stereo compute, by FFTW (planned with FFTW_MEASURE).
void BM_FftwFourTransforms(benchmark::State& st) {
  const auto in = random_input();
  auto* buf = fftw_alloc_complex(kN);
  fftw_plan plan = fftw_plan_dft_1d(kN, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : st) {
    for (int i = 0; i < 4; ++i) {
      std::memcpy(buf, in.data(), sizeof(fftw_complex) * kN);
      fftw_execute(plan);
    }
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(buf);
}
BENCHMARK(BM_FftwFourTransforms);

void BM_FourTransforms(benchmark::State& st) {
  const auto in = random_input();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    for (int i = 0; i < 4; ++i) {
      std::memcpy(analyser->work.data(), in.data(), sizeof(analyser->work));
      analyser->Transform();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FourTransforms);

} // namespace

BENCHMARK_MAIN();
