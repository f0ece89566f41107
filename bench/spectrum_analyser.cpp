// The stage spectrum: a whole compute for a stereo state (four 4096-point
// transforms of real windows and the bands), the transform alone, and FFTW as
// the reference from the field: its 4096-point complex transform and its
// real-input transform of the same length. memcpy of the input is the floor
// that every transform case also pays.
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

AnalysisState StereoState() {
  AnalysisState s;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int b = 0; b < 80; ++b) { // 10,240 frames at 48 kHz
    CaptureBlock block{};
    for (auto& r : block.records) {
      for (int c = 0; c < 2; ++c) {
        r.input[c] = u(rng);
        r.postClip[c] = 0.8f * r.input[c];
        r.output[c] = 0.5f * r.input[c];
      }
      r.clipDepth = 0.5f + 0.5f * u(rng);
      r.limitGr = 1.0f + 0.5f * u(rng);
    }
    block.startPosition = static_cast<uint64_t>(b) * kest::kCaptureBlockFrames;
    block.generation = 1;
    block.sampleRate = 48000.0;
    block.channelCount = 2;
    s.ProcessBlock(block);
  }
  return s;
}

std::vector<std::complex<double>> RandomInput() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::complex<double>> in(kN);
  for (auto& v : in)
    v = {u(rng), u(rng)};
  return in;
}

std::vector<double> RandomRealInput() {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> in(kN);
  for (auto& v : in)
    v = u(rng);
  return in;
}

void BM_ComputeStereo(benchmark::State& st) {
  const AnalysisState s = StereoState();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    analyser->Compute(s, 0, s.mNextPosition);
    benchmark::DoNotOptimize(analyser->mBands.data());
    benchmark::ClobberMemory();
  }
  st.counters["bands"] = static_cast<double>(analyser->mBands.size());
}
BENCHMARK(BM_ComputeStereo);

// Each transform case copies its input in first, so they all pay the same copy.
void BM_InputCopy(benchmark::State& st) {
  const auto in = RandomRealInput();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    std::memcpy(analyser->mSamples.data(), in.data(), sizeof(analyser->mSamples));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InputCopy);

void BM_Transform(benchmark::State& st) {
  const auto in = RandomRealInput();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    std::memcpy(analyser->mSamples.data(), in.data(), sizeof(analyser->mSamples));
    analyser->Transform();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Transform);

// FFTW in place on a 4096-point complex buffer; arg 0: FFTW_ESTIMATE, 1: FFTW_MEASURE.
void BM_FftwTransform(benchmark::State& st) {
  const auto in = RandomInput();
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
  const auto in = RandomInput();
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

// The same four by FFTW's real-input transform (FFTW_MEASURE), bins 0 to 2048.
void BM_FftwFourRealTransforms(benchmark::State& st) {
  const auto in = RandomRealInput();
  double* real = fftw_alloc_real(kN);
  auto* out = fftw_alloc_complex(kN / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(kN, real, out, FFTW_MEASURE);
  for (auto _ : st) {
    for (int i = 0; i < 4; ++i) {
      std::memcpy(real, in.data(), sizeof(double) * kN);
      fftw_execute(plan);
    }
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(real);
}
BENCHMARK(BM_FftwFourRealTransforms);

void BM_FourTransforms(benchmark::State& st) {
  const auto in = RandomRealInput();
  auto analyser = std::make_unique<SpectrumAnalyser>();
  for (auto _ : st) {
    for (int i = 0; i < 4; ++i) {
      std::memcpy(analyser->mSamples.data(), in.data(), sizeof(analyser->mSamples));
      analyser->Transform();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FourTransforms);

} // namespace

BENCHMARK_MAIN();
