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
  for (int m = 0; m < kHalf; ++m) {
    uint32_t reversed = 0;
    for (int b = 0; b < kHalfBits; ++b)
      if (m & (1 << b))
        reversed |= uint32_t{1} << (kHalfBits - 1 - b);
    bit_reversal[m] = reversed;
  }
  int offset = 0;
  for (int quarter = 4; quarter < kHalf / 2; quarter *= 4) {
    for (int r = 1; r <= 3; ++r)
      for (int k = 0; k < quarter; ++k) {
        const double angle = -kTwoPi * (r * k) / (4 * quarter);
        stage_twiddle[offset + 2 * (r - 1) * quarter + k] = std::cos(angle);
        stage_twiddle[offset + (2 * r - 1) * quarter + k] = std::sin(angle);
      }
    offset += 6 * quarter;
  }
  for (int k = 0; k < kHalf / 2; ++k) {
    const double angle = -kTwoPi * k / kHalf;
    stage_twiddle[offset + k] = std::cos(angle);
    stage_twiddle[offset + kHalf / 2 + k] = std::sin(angle);
  }
  for (int k = 0; k <= kBins; ++k)
    real_twiddle[k] = {std::cos(-kTwoPi * k / kSize), std::sin(-kTwoPi * k / kSize)};
  for (int k = 0; k < kSize; ++k)
    window[k] = 0.5 - 0.5 * std::cos(kTwoPi * k / kSize);
  bands.reserve(kReservedBands);
}

void SpectrumAnalyser::Butterflies() {
  double* __restrict re = half_re.data();
  double* __restrict im = half_im.data();
  // In bit-reversed order the four blocks of a group of 4L hold the length-L
  // transforms of the samples n = 0, 2, 1, 3 (mod 4): one radix-4 step is two
  // radix-2 steps. Length 1 to 4 needs no twiddles.
  for (int g = 0; g < kHalf; g += 4) {
    const double ar = re[g], ai = im[g];
    const double br = re[g + 1], bi = im[g + 1];
    const double cr = re[g + 2], ci = im[g + 2];
    const double dr = re[g + 3], di = im[g + 3];
    const double spr = ar + br, spi = ai + bi, smr = ar - br, smi = ai - bi;
    const double tpr = cr + dr, tpi = ci + di, tmr = cr - dr, tmi = ci - di;
    re[g] = spr + tpr;
    im[g] = spi + tpi;
    re[g + 2] = spr - tpr;
    im[g + 2] = spi - tpi;
    re[g + 1] = smr + tmi;
    im[g + 1] = smi - tmr;
    re[g + 3] = smr - tmi;
    im[g + 3] = smi + tmr;
  }
  // Length L to 4L for L = 4, 16, 64, 256.
  const double* tw = stage_twiddle.data();
  for (int quarter = 4; quarter < kHalf / 2; quarter *= 4) {
    const double* w1r = tw;
    const double* w1i = tw + quarter;
    const double* w2r = tw + 2 * quarter;
    const double* w2i = tw + 3 * quarter;
    const double* w3r = tw + 4 * quarter;
    const double* w3i = tw + 5 * quarter;
    for (int base = 0; base < kHalf; base += 4 * quarter) {
      double* __restrict r0 = re + base;
      double* __restrict i0 = im + base;
      double* __restrict r1 = r0 + quarter;
      double* __restrict i1 = i0 + quarter;
      double* __restrict r2 = r1 + quarter;
      double* __restrict i2 = i1 + quarter;
      double* __restrict r3 = r2 + quarter;
      double* __restrict i3 = i2 + quarter;
      for (int k = 0; k < quarter; ++k) {
        const double ar = r0[k], ai = i0[k];
        // b: samples 2 mod 4 (W^2k); c: 1 mod 4 (W^k); d: 3 mod 4 (W^3k).
        const double br = w2r[k] * r1[k] - w2i[k] * i1[k];
        const double bi = w2r[k] * i1[k] + w2i[k] * r1[k];
        const double cr = w1r[k] * r2[k] - w1i[k] * i2[k];
        const double ci = w1r[k] * i2[k] + w1i[k] * r2[k];
        const double dr = w3r[k] * r3[k] - w3i[k] * i3[k];
        const double di = w3r[k] * i3[k] + w3i[k] * r3[k];
        const double spr = ar + br, spi = ai + bi; // a + b
        const double smr = ar - br, smi = ai - bi; // a - b
        const double tpr = cr + dr, tpi = ci + di; // c + d
        const double tmr = cr - dr, tmi = ci - di; // c - d
        r0[k] = spr + tpr;
        i0[k] = spi + tpi;
        r2[k] = spr - tpr;
        i2[k] = spi - tpi;
        // a - b -/+ i (c - d)
        r1[k] = smr + tmi;
        i1[k] = smi - tmr;
        r3[k] = smr - tmi;
        i3[k] = smi + tmr;
      }
    }
    tw += 6 * quarter;
  }
  // Length 1024 to 2048.
  constexpr int kLast = kHalf / 2;
  const double* wr = tw;
  const double* wi = tw + kLast;
  double* __restrict r1 = re + kLast;
  double* __restrict i1 = im + kLast;
  for (int k = 0; k < kLast; ++k) {
    const double br = wr[k] * r1[k] - wi[k] * i1[k];
    const double bi = wr[k] * i1[k] + wi[k] * r1[k];
    const double ar = re[k], ai = im[k];
    re[k] = ar + br;
    im[k] = ai + bi;
    r1[k] = ar - br;
    i1[k] = ai - bi;
  }
}

void SpectrumAnalyser::ComplexTransform() {
  for (int m = 0; m < kHalf; ++m) {
    const auto j = static_cast<int>(bit_reversal[m]);
    if (m < j) {
      std::swap(half_re[m], half_re[j]);
      std::swap(half_im[m], half_im[j]);
    }
  }
  Butterflies();
}

void SpectrumAnalyser::Transform() {
  // Even samples as the real part, odd ones as the imaginary part, straight
  // into bit-reversed order.
  for (int m = 0; m < kHalf; ++m) {
    const uint32_t j = bit_reversal[m];
    half_re[j] = samples[2 * m];
    half_im[j] = samples[2 * m + 1];
  }
  Butterflies();
  // Z = E + iO, where E and O are the transforms of the even and odd samples:
  // E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i, and
  // X[k] = E[k] + exp(-2 pi i k / 4096) O[k].
  spectrum[0] = {half_re[0] + half_im[0], 0.0};
  spectrum[kBins] = {half_re[0] - half_im[0], 0.0};
  for (int k = 1; k < kHalf; ++k) {
    const double zr = half_re[k], zi = half_im[k];
    const double yr = half_re[kHalf - k], yi = half_im[kHalf - k];
    const double er = 0.5 * (zr + yr), ei = 0.5 * (zi - yi);
    const double orr = 0.5 * (zi + yi), oi = -0.5 * (zr - yr);
    const double wr = real_twiddle[k].real(), wi = real_twiddle[k].imag();
    spectrum[k] = {er + (wr * orr - wi * oi), ei + (wr * oi + wi * orr)};
  }
}

void SpectrumAnalyser::Compute(const AnalysisState& state, int pair, uint64_t end) {
  compute_count += 1;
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
        samples[k] = x * window[k];
        if (i == 0 && c == 0) {
          if (r.clip_depth > window_clip_depth)
            window_clip_depth = r.clip_depth;
          if (r.limit_gr > window_limiter_reduction)
            window_limiter_reduction = r.limit_gr;
        }
      }
      Transform();
      for (int b = 1; b <= kBins; ++b) {
        const double re = spectrum[b].real();
        const double im = spectrum[b].imag();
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
