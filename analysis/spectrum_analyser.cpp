#include "analysis/spectrum_analyser.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

constexpr double kTwoPi = 6.283185307179586;

float stage_sample(const CaptureRecord& r, int stage, int channel) {
  switch (stage) {
  case 0:
    return r.input[channel];
  case 1:
    return r.post_clip[channel];
  default:
    return r.output[channel];
  }
}

// Power of a bin to a level: the Hann window halves a sine's amplitude and a
// 4096-point transform scales it by 2048, hence the 1/1024 for 0 dB full scale.
double band_level(double mean_power) {
  return 20.0 * std::log10(std::max(std::sqrt(mean_power) / 1024.0, 1e-12));
}

} // namespace

SpectrumAnalyser::SpectrumAnalyser() {
  for (int i = 0; i < kSize; ++i) {
    uint64_t reversed = 0;
    for (int b = 0; b < kBits; ++b)
      if (i & (1 << b))
        reversed |= uint64_t{1} << (kBits - 1 - b);
    bit_reversal[i] = reversed;
  }
  for (int k = 0; k < kSize / 2; ++k)
    twiddle[k] = {std::cos(-kTwoPi * k / kSize), std::sin(-kTwoPi * k / kSize)};
  for (int k = 0; k < kSize; ++k)
    window[k] = 0.5 - 0.5 * std::cos(kTwoPi * k / kSize);
  bands.reserve(kReservedBands);
}

void SpectrumAnalyser::Transform() {
  std::complex<double>* x = work.data();
  for (int i = 0; i < kSize; ++i) {
    const auto j = static_cast<int>(bit_reversal[i]);
    if (i < j)
      std::swap(x[i], x[j]);
  }
  // The butterflies work on plain doubles (std::complex guarantees the
  // re, im layout): the library's operator* takes a slow path for infinities,
  // and building complex temporaries makes the compiler bounce the twiddle
  // through the stack on every butterfly.
  double* d = reinterpret_cast<double*>(x);
  const double* tw = reinterpret_cast<const double*>(twiddle.data());
  for (int span = 2; span <= kSize; span *= 2) {
    const int half = span / 2;
    const int stride = kSize / span;
    for (int g = 0; g < kSize; g += span) {
      double* lo = d + 2 * g;
      double* hi = d + 2 * (g + half);
      for (int m = 0; m < half; ++m) {
        const double wr = tw[2 * (m * stride)];
        const double wi = tw[2 * (m * stride) + 1];
        const double br = hi[2 * m];
        const double bi = hi[2 * m + 1];
        const double tr = wr * br - wi * bi;
        const double ti = wr * bi + wi * br;
        const double ar = lo[2 * m];
        const double ai = lo[2 * m + 1];
        hi[2 * m] = ar - tr;
        hi[2 * m + 1] = ai - ti;
        lo[2 * m] = ar + tr;
        lo[2 * m + 1] = ai + ti;
      }
    }
  }
}

void SpectrumAnalyser::Compute(const AnalysisState& state, int pair, uint64_t end) {
  bands.clear();
  window_clip_depth = 0.0f;
  window_limiter_reduction = 0.0f;
  if (state.valid_samples < kSize)
    return;
  const double fs = state.sample_rate;
  // No meaningful bin frequencies without a positive, finite rate.
  if (!(fs > 0.0) || !std::isfinite(fs))
    return;
  const uint64_t ring_size = state.sample_ring.size();
  if (ring_size < static_cast<uint64_t>(kSize))
    return;

  pair = std::clamp(pair, 0, 1);
  // Records hold two channels; never read past them.
  const int channels = std::clamp(state.channel_count, 0, 2);

  for (auto& p : power)
    p.fill(0.0);

  for (int i = 0; i < 2; ++i) {
    const int stage = pair + i;
    for (int c = 0; c < channels; ++c) {
      // Ring index of end - 4096 + k, stepped rather than divided per frame.
      uint64_t index = (end - kSize) % ring_size;
      for (int k = 0; k < kSize; ++k, index = index + 1 == ring_size ? 0 : index + 1) {
        const CaptureRecord& r = state.sample_ring[index];
        const double x = static_cast<double>(stage_sample(r, stage, c));
        work[k] = {x * window[k], 0.0};
        if (i == 0 && c == 0) {
          if (r.clip_depth > window_clip_depth)
            window_clip_depth = r.clip_depth;
          if (r.limit_gr > window_limiter_reduction)
            window_limiter_reduction = r.limit_gr;
        }
      }
      Transform();
      for (int b = 1; b <= kBins; ++b) {
        const double re = work[b].real();
        const double im = work[b].imag();
        power[i][b] += (re * re + im * im) / channels;
      }
    }
  }

  // Bins of 20 kHz and 20 Hz (20,000 x 4096 and 20 x 4096); the clamps keep
  // the conversions defined at any positive rate.
  const int top = static_cast<int>(std::min(std::trunc(81920000.0 / fs), double{kBins}));
  const int first = static_cast<int>(
      std::min(std::max(1.0, std::trunc(std::ceil(81920.0 / fs))), double{kBins + 1}));
  const double ratio = std::exp2(0.045454545454545456); // 2^(1/22)

  int f = first;
  while (f <= top) {
    const int band_end =
        std::min(std::max(f + 1, static_cast<int>(std::trunc(std::round(ratio * f)))), top + 1);
    double level[2];
    for (int i = 0; i < 2; ++i) {
      double sum = 0.0;
      for (int b = f; b < band_end; ++b)
        sum += power[i][b];
      level[i] = band_level(sum / (band_end - f));
    }
    const double centre = std::sqrt(static_cast<double>((band_end - 1) * f)) * fs / kSize;
    bands.push_back({centre, level[0], level[1]});
    f = band_end;
  }
}

} // namespace kest
