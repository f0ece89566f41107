#include "analysis/spectrum_analyser.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kest {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The record field of each stage.
constexpr float (CaptureRecord::*kStageField[3])[2] = {
    &CaptureRecord::input, &CaptureRecord::postClip, &CaptureRecord::output};

// Power of a bin to a level: the Hann window halves a sine's amplitude and a
// 4096-point transform scales it by 2048, hence the 1/1024 for 0 dB full scale.
double BandLevel(double mean_power) {
  return 20.0 * std::log10(std::max(std::sqrt(mean_power) / 1024.0, 1e-12));
}

} // namespace

SpectrumAnalyser::SpectrumAnalyser() {
  for (int m = 0; m < kHalf; ++m) {
    uint32_t reversed = 0;
    for (int b = 0; b < kHalfBits; ++b)
      if (m & (1 << b))
        reversed |= uint32_t{1} << (kHalfBits - 1 - b);
    mBitReversal[m] = reversed;
  }
  int offset = 0;
  for (int quarter = 4; quarter < kHalf / 2; quarter *= 4) {
    for (int r = 1; r <= 3; ++r)
      for (int k = 0; k < quarter; ++k) {
        const double angle = -kTwoPi * (r * k) / (4 * quarter);
        mStageTwiddle[offset + 2 * (r - 1) * quarter + k] = std::cos(angle);
        mStageTwiddle[offset + (2 * r - 1) * quarter + k] = std::sin(angle);
      }
    offset += 6 * quarter;
  }
  for (int k = 0; k < kHalf / 2; ++k) {
    const double angle = -kTwoPi * k / kHalf;
    mStageTwiddle[offset + k] = std::cos(angle);
    mStageTwiddle[offset + kHalf / 2 + k] = std::sin(angle);
  }
  for (int k = 0; k <= kBins; ++k)
    mRealTwiddle[k] = {std::cos(-kTwoPi * k / kSize), std::sin(-kTwoPi * k / kSize)};
  for (int k = 0; k < kSize; ++k)
    mWindow[k] = 0.5 - 0.5 * std::cos(kTwoPi * k / kSize);
  mBands.reserve(kReservedBands);
}

namespace {

// Two neighbouring doubles, worked on together: the stages below treat two
// values of k at once, each lane with the very operations a lone value
// would get, so the results do not depend on the pairing.
#if defined(__SSE2__)
struct Pair {
  __m128d v;
};
inline Pair Load(const double* p) {
  return {_mm_loadu_pd(p)};
}
inline void Store(double* p, Pair a) {
  _mm_storeu_pd(p, a.v);
}
inline Pair operator+(Pair a, Pair b) {
  return {_mm_add_pd(a.v, b.v)};
}
inline Pair operator-(Pair a, Pair b) {
  return {_mm_sub_pd(a.v, b.v)};
}
inline Pair operator*(Pair a, Pair b) {
  return {_mm_mul_pd(a.v, b.v)};
}
#else
struct Pair {
  double a, b;
};
inline Pair Load(const double* p) {
  return {p[0], p[1]};
}
inline void Store(double* p, Pair x) {
  p[0] = x.a;
  p[1] = x.b;
}
inline Pair operator+(Pair x, Pair y) {
  return {x.a + y.a, x.b + y.b};
}
inline Pair operator-(Pair x, Pair y) {
  return {x.a - y.a, x.b - y.b};
}
inline Pair operator*(Pair x, Pair y) {
  return {x.a * y.a, x.b * y.b};
}
#endif

template <typename T> T Splat(double x);
template <> inline double Splat<double>(double x) {
  return x;
}
#if defined(__SSE2__)
template <> inline Pair Splat<Pair>(double x) {
  return {_mm_set1_pd(x)};
}
#else
template <> inline Pair Splat<Pair>(double x) {
  return {x, x};
}
#endif

// Bin k of the real transform from bins k (z) and 2048 - k (y) of the
// complex one: Z = E + iO, where E and O are the transforms of the even and
// odd samples, E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i,
// and X[k] = E[k] + exp(-2 pi i k / 4096) O[k] = E[k] + w O[k].
template <typename T> inline void RealBin(T zr, T zi, T yr, T yi, T wr, T wi, T& xr, T& xi) {
  const T half = Splat<T>(0.5);
  const T er = half * (zr + yr), ei = half * (zi - yi);
  const T orr = half * (zi + yi), oi = Splat<T>(-0.5) * (zr - yr);
  xr = er + (wr * orr - wi * oi);
  xi = ei + (wr * oi + wi * orr);
}

// One radix-4 step on four complex values a, b, c, d, already multiplied by
// their twiddles: b holds the samples 2 mod 4, c 1 mod 4, d 3 mod 4, so the
// outputs are a + b +/- (c + d) and a - b -/+ i (c - d).
template <typename T> struct Radix4 { T r0, i0, r1, i1, r2, i2, r3, i3; };
template <typename T> inline Radix4<T> Combine(T ar, T ai, T br, T bi, T cr, T ci, T dr, T di) {
  const T spr = ar + br, spi = ai + bi; // a + b
  const T smr = ar - br, smi = ai - bi; // a - b
  const T tpr = cr + dr, tpi = ci + di; // c + d
  const T tmr = cr - dr, tmi = ci - di; // c - d
  return {spr + tpr, spi + tpi, smr + tmi, smi - tmr, spr - tpr, spi - tpi, smr - tmi, smi + tmr};
}

// The four outputs of a first-stage step, side by side from re and im.
inline void StoreGroup(double* re, double* im, const Radix4<double>& x) {
  re[0] = x.r0;
  im[0] = x.i0;
  re[1] = x.r1;
  im[1] = x.i1;
  re[2] = x.r2;
  im[2] = x.i2;
  re[3] = x.r3;
  im[3] = x.i3;
}

// (re, im) times the twiddle (wr, wi).
inline void Twiddle(Pair wr, Pair wi, Pair re, Pair im, Pair& outRe, Pair& outIm) {
  outRe = wr * re - wi * im;
  outIm = wr * im + wi * re;
}

// Length L to 4L over the whole buffer, two values of k at a time.
template <int L>
void RadixFourPass(double* __restrict re, double* __restrict im, const double* __restrict tw,
                   int size) {
  static_assert(L % 2 == 0);
  const double* w1r = tw;
  const double* w1i = tw + L;
  const double* w2r = tw + 2 * L;
  const double* w2i = tw + 3 * L;
  const double* w3r = tw + 4 * L;
  const double* w3i = tw + 5 * L;
  for (int base = 0; base < size; base += 4 * L) {
    double* r = re + base;
    double* i = im + base;
    for (int k = 0; k < L; k += 2) {
      Pair br, bi, cr, ci, dr, di;
      Twiddle(Load(w2r + k), Load(w2i + k), Load(r + L + k), Load(i + L + k), br, bi);
      Twiddle(Load(w1r + k), Load(w1i + k), Load(r + 2 * L + k), Load(i + 2 * L + k), cr, ci);
      Twiddle(Load(w3r + k), Load(w3i + k), Load(r + 3 * L + k), Load(i + 3 * L + k), dr, di);
      const Radix4<Pair> x = Combine(Load(r + k), Load(i + k), br, bi, cr, ci, dr, di);
      Store(r + k, x.r0);
      Store(i + k, x.i0);
      Store(r + L + k, x.r1);
      Store(i + L + k, x.i1);
      Store(r + 2 * L + k, x.r2);
      Store(i + 2 * L + k, x.i2);
      Store(r + 3 * L + k, x.r3);
      Store(i + 3 * L + k, x.i3);
    }
  }
}

// Length L to 2L for the last stage, where one group covers the buffer.
template <int L>
void RadixTwoPass(double* __restrict re, double* __restrict im, const double* __restrict tw) {
  static_assert(L % 2 == 0);
  for (int k = 0; k < L; k += 2) {
    Pair br, bi;
    Twiddle(Load(tw + k), Load(tw + L + k), Load(re + L + k), Load(im + L + k), br, bi);
    const Pair ar = Load(re + k), ai = Load(im + k);
    Store(re + k, ar + br);
    Store(im + k, ai + bi);
    Store(re + L + k, ar - br);
    Store(im + L + k, ai - bi);
  }
}

} // namespace

void SpectrumAnalyser::LaterStages() {
  static_assert(kHalf == 2048, "the stages below are laid out for 2048 points");
  double* re = mHalfRe.data();
  double* im = mHalfIm.data();
  const double* tw = mStageTwiddle.data();
  RadixFourPass<4>(re, im, tw, kHalf);
  tw += 6 * 4;
  RadixFourPass<16>(re, im, tw, kHalf);
  tw += 6 * 16;
  RadixFourPass<64>(re, im, tw, kHalf);
  tw += 6 * 64;
  RadixFourPass<256>(re, im, tw, kHalf);
  tw += 6 * 256;
  RadixTwoPass<1024>(re, im, tw);
}

void SpectrumAnalyser::ComplexTransform() {
  for (int m = 0; m < kHalf; ++m) {
    const auto j = static_cast<int>(mBitReversal[m]);
    if (m < j) {
      std::swap(mHalfRe[m], mHalfRe[j]);
      std::swap(mHalfIm[m], mHalfIm[j]);
    }
  }
  // In bit-reversed order the four blocks of a group of 4L hold the length-L
  // transforms of the samples n = 0, 2, 1, 3 (mod 4): one radix-4 step is two
  // radix-2 steps. Length 1 to 4 needs no twiddles.
  for (int g = 0; g < kHalf; g += 4) {
    const Radix4<double> x =
        Combine(mHalfRe[g], mHalfIm[g], mHalfRe[g + 1], mHalfIm[g + 1], mHalfRe[g + 2],
                mHalfIm[g + 2], mHalfRe[g + 3], mHalfIm[g + 3]);
    StoreGroup(&mHalfRe[g], &mHalfIm[g], x);
  }
  LaterStages();
}

void SpectrumAnalyser::HalfTransform() {
  // Even samples as the real part, odd ones as the imaginary part, read in
  // bit-reversed order straight into the first radix-4 step: the four inputs
  // at g .. g + 3 come from rev(g) plus rev(0 .. 3) = 0, 1024, 512, 1536.
  const double* x = mSamples.data();
  for (int g = 0; g < kHalf; g += 4) {
    const double* z = x + 2 * mBitReversal[g];
    const Radix4<double> y =
        Combine(z[0], z[1], z[2048], z[2049], z[1024], z[1025], z[3072], z[3073]);
    StoreGroup(&mHalfRe[g], &mHalfIm[g], y);
  }
  LaterStages();
}

void SpectrumAnalyser::Transform() {
  HalfTransform();
  mSpectrum[0] = {mHalfRe[0] + mHalfIm[0], 0.0};
  mSpectrum[kBins] = {mHalfRe[0] - mHalfIm[0], 0.0};
  for (int k = 1; k < kHalf; ++k) {
    double xr, xi;
    RealBin(mHalfRe[k], mHalfIm[k], mHalfRe[kHalf - k], mHalfIm[kHalf - k], mRealTwiddle[k].real(),
            mRealTwiddle[k].imag(), xr, xi);
    mSpectrum[k] = {xr, xi};
  }
}

void SpectrumAnalyser::AddPower(std::array<double, kBins + 1>& power, double share, bool first) {
  HalfTransform();
  // power[b] (+)= |X[b]|^2 share for b = 1 .. 2048; the first transform of a
  // compute adds to 0 instead, so the array needs no clearing.
  const double* re = mHalfRe.data();
  const double* im = mHalfIm.data();
  const double* tw = reinterpret_cast<const double*>(mRealTwiddle.data());
  int k = 1;
#if defined(__SSE2__)
  const Pair factor = Splat<Pair>(share);
  for (; k + 1 < kHalf; k += 2) {
    // Bins k, k + 1 and, reversed, kHalf - k, kHalf - k - 1.
    const auto reversed = [](const double* p) {
      const __m128d v = _mm_loadu_pd(p);
      return Pair{_mm_shuffle_pd(v, v, 1)};
    };
    const __m128d w0 = _mm_loadu_pd(tw + 2 * k), w1 = _mm_loadu_pd(tw + 2 * k + 2);
    Pair xr, xi;
    RealBin(Load(re + k), Load(im + k), reversed(re + kHalf - k - 1), reversed(im + kHalf - k - 1),
            Pair{_mm_unpacklo_pd(w0, w1)}, Pair{_mm_unpackhi_pd(w0, w1)}, xr, xi);
    const Pair value = (xr * xr + xi * xi) * factor;
    Store(&power[k], first ? value + Splat<Pair>(0.0) : Load(&power[k]) + value);
  }
#endif
  for (; k < kHalf; ++k) {
    double xr, xi;
    RealBin(re[k], im[k], re[kHalf - k], im[kHalf - k], tw[2 * k], tw[2 * k + 1], xr, xi);
    const double value = (xr * xr + xi * xi) * share;
    power[k] = first ? 0.0 + value : power[k] + value;
  }
  const double nyquist = re[0] - im[0];
  const double value = (nyquist * nyquist + 0.0 * 0.0) * share;
  power[kBins] = first ? 0.0 + value : power[kBins] + value;
}

void SpectrumAnalyser::Clear() {
  mBands.clear();
  mWindowClipDepth = 0.0f;
  mWindowLimiterReduction = 0.0f;
}

void SpectrumAnalyser::Compute(const AnalysisState& state, int pair, uint64_t end) {
  mComputeCount += 1;
  Clear();
  if (state.mValidSamples < kSize)
    return;
  const double fs = state.mSampleRate;
  // No meaningful bin frequencies without a positive, finite rate.
  if (!(fs > 0.0) || !std::isfinite(fs))
    return;
  const uint64_t ring_size = state.mSampleRing.size();
  if (ring_size < static_cast<uint64_t>(kSize))
    return;

  pair = std::clamp(pair, 0, 1);
  // Records hold two channels; never read past them.
  const int channels = std::clamp(state.mChannelCount, 0, 2);

  // The window is at most two straight runs of the ring: from the ring index
  // of end - 4096, then, if it wraps, from index 0.
  const auto first_index = static_cast<std::size_t>((end - kSize) % ring_size);
  const int first_run = static_cast<int>(std::min<uint64_t>(ring_size - first_index, kSize));
  const CaptureRecord* ring = state.mSampleRing.data();

  // Read with the first stage's first channel: none without channels.
  for (std::size_t k = 0; channels > 0 && k < static_cast<std::size_t>(kSize); ++k) {
    const CaptureRecord& r =
        ring[k < static_cast<std::size_t>(first_run) ? first_index + k : k - first_run];
    if (r.clipDepth > mWindowClipDepth)
      mWindowClipDepth = r.clipDepth;
    if (r.limitGr > mWindowLimiterReduction)
      mWindowLimiterReduction = r.limitGr;
  }

  // 1 / channels is exact for one or two channels, so this equals a division.
  const double share = 1.0 / channels;
  for (int i = 0; i < 2; ++i) {
    const auto field = kStageField[pair + i];
    for (int c = 0; c < channels; ++c) {
      for (int k = 0; k < first_run; ++k)
        mSamples[k] = static_cast<double>((ring[first_index + k].*field)[c]) * mWindow[k];
      for (int k = first_run; k < kSize; ++k)
        mSamples[k] = static_cast<double>((ring[k - first_run].*field)[c]) * mWindow[k];
      AddPower(mPower[i], share, c == 0);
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
        sum += mPower[i][b];
      level[i] = BandLevel(sum / (band_end - f));
    }
    const double centre = std::sqrt(static_cast<double>((band_end - 1) * f)) * fs / kSize;
    mBands.push_back({centre, level[0], level[1]});
    f = band_end;
  }
}

} // namespace kest
