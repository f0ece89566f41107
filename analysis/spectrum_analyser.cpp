#include "analysis/spectrum_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// Four-lane vectors pass by value between functions that are all inlined into
// the AVX2 entries below and local to this file: no call ever uses the
// argument passing the compilers warn about (to the end of the file, where
// GCC reports it).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kest {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kHalf = SpectrumAnalyser::kHalf;
constexpr int kBins = SpectrumAnalyser::kBins;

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
  for (int k = 0; k < kHalf; ++k) {
    mRealTwiddleRe[k] = mRealTwiddle[k].real();
    mRealTwiddleIm[k] = mRealTwiddle[k].imag();
  }
  for (int k = 0; k < kSize; ++k)
    mWindow[k] = 0.5 - 0.5 * std::cos(kTwoPi * k / kSize);
  mBands.reserve(kReservedBands);
  mPath = Supports(Path::kAvx2) ? Path::kAvx2 : Path::kSse2;
}

bool SpectrumAnalyser::Supports(Path path) {
  if (path != Path::kAvx2)
    return true;
#if defined(__x86_64__) || defined(__i386__)
  // Chosen by a test at run time rather than by the loader, whose resolver
  // would run before a sanitizer's runtime is up.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
#else
  return false;
#endif
}

namespace {

// The transforms are written once for T = double, Two or Four, and built for
// each path. Everything below is inlined into the path's entry functions,
// so that the four-lane code is compiled for AVX2 only there.
typedef double Two __attribute__((vector_size(16)));
typedef double Four __attribute__((vector_size(32)));
typedef float FloatFour __attribute__((vector_size(16)));

template <typename T> constexpr int kLanes = sizeof(T) / sizeof(double);

// Unaligned.
template <typename T> [[gnu::always_inline]] inline T Load(const double* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T> [[gnu::always_inline]] inline void Store(double* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename T> [[gnu::always_inline]] inline T Splat(double x) {
  if constexpr (kLanes<T> == 1)
    return x;
  else if constexpr (kLanes<T> == 2)
    return T{x, x};
  else
    return T{x, x, x, x};
}

// The lanes in the opposite order.
template <typename T> [[gnu::always_inline]] inline T Reversed(const T& v) {
  if constexpr (kLanes<T> == 1)
    return v;
  else if constexpr (kLanes<T> == 2)
    return __builtin_shufflevector(v, v, 1, 0);
  else
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// Floats at p, widened (built lane by lane: GCC turns that into one
// conversion, but not its vector conversion builtin).
template <typename T> [[gnu::always_inline]] inline T Widened(const float* p) {
  if constexpr (kLanes<T> == 1)
    return static_cast<double>(p[0]);
  else if constexpr (kLanes<T> == 2)
    return T{static_cast<double>(p[0]), static_cast<double>(p[1])};
  else
    return T{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
             static_cast<double>(p[3])};
}

// Bin k of the real transform from bins k (z) and 2048 - k (y) of the
// complex one: Z = E + iO, where E and O are the transforms of the even and
// odd samples, E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i,
// and X[k] = E[k] + exp(-2 pi i k / 4096) O[k] = E[k] + w O[k].
template <typename T>
[[gnu::always_inline]] inline void RealBin(const T& zr, const T& zi, const T& yr, const T& yi,
                                           const T& wr, const T& wi, T& xr, T& xi) {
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
template <typename T>
[[gnu::always_inline]] inline Radix4<T> Combine(const T& ar, const T& ai, const T& br, const T& bi,
                                                const T& cr, const T& ci, const T& dr,
                                                const T& di) {
  const T spr = ar + br, spi = ai + bi; // a + b
  const T smr = ar - br, smi = ai - bi; // a - b
  const T tpr = cr + dr, tpi = ci + di; // c + d
  const T tmr = cr - dr, tmi = ci - di; // c - d
  return {spr + tpr, spi + tpi, smr + tmi, smi - tmr, spr - tpr, spi - tpi, smr - tmi, smi + tmr};
}

// (re, im) times the twiddle (wr, wi).
template <typename T>
[[gnu::always_inline]] inline void Twiddle(const T& wr, const T& wi, const T& re, const T& im,
                                           T& outRe, T& outIm) {
  outRe = wr * re - wi * im;
  outIm = wr * im + wi * re;
}

// Complex values stored as (re, im) pairs, lanes of them in a then in b,
// split into their real and imaginary parts; lane j gets the value whose
// index is j with its bits reversed (0, 2, 1, 3 for four lanes).
template <typename T>
[[gnu::always_inline]] inline void Split(const T& a, const T& b, T& re, T& im) {
  if constexpr (kLanes<T> == 1) {
    re = a;
    im = b;
  } else if constexpr (kLanes<T> == 2) {
    re = __builtin_shufflevector(a, b, 0, 2);
    im = __builtin_shufflevector(a, b, 1, 3);
  } else {
    re = __builtin_shufflevector(a, b, 0, 4, 2, 6);
    im = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  }
}

// Transform()'s input: the doubles as they are.
struct PlainSamples {
  const double* x;
  template <typename T> [[gnu::always_inline]] void Get(int n, T& a, T& b) const {
    a = Load<T>(x + n);
    b = Load<T>(x + n + kLanes<T>);
  }
};

// A compute's input: the floats widened and windowed on the way in.
struct WindowedSamples {
  const float* s;
  const double* w;
  template <typename T> [[gnu::always_inline]] void Get(int n, T& a, T& b) const {
    a = Widened<T>(s + n) * Load<T>(w + n);
    b = Widened<T>(s + n + kLanes<T>) * Load<T>(w + n + kLanes<T>);
  }
};

// Outputs 0 .. 3 (v0 .. v3) of the groups at out + j 2048 / lanes, lane j
// of each, stored side by side: a transpose.
template <typename T>
[[gnu::always_inline]] inline void StoreRows(double* out, const T& v0, const T& v1, const T& v2,
                                             const T& v3) {
  constexpr int kStride = kHalf / kLanes<T>;
  if constexpr (kLanes<T> == 1) {
    const double row[4] = {v0, v1, v2, v3};
    std::memcpy(out, row, sizeof row);
  } else if constexpr (kLanes<T> == 2) {
    Store(out, __builtin_shufflevector(v0, v1, 0, 2));
    Store(out + 2, __builtin_shufflevector(v2, v3, 0, 2));
    Store(out + kStride, __builtin_shufflevector(v0, v1, 1, 3));
    Store(out + kStride + 2, __builtin_shufflevector(v2, v3, 1, 3));
  } else {
    const T lo01 = __builtin_shufflevector(v0, v1, 0, 4, 2, 6);
    const T hi01 = __builtin_shufflevector(v0, v1, 1, 5, 3, 7);
    const T lo23 = __builtin_shufflevector(v2, v3, 0, 4, 2, 6);
    const T hi23 = __builtin_shufflevector(v2, v3, 1, 5, 3, 7);
    Store(out, __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5));
    Store(out + kStride, __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5));
    Store(out + 2 * kStride, __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7));
    Store(out + 3 * kStride, __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7));
  }
}

// The complex transform's first stage, lengths 1 to 4, with even samples as
// the real part and odd ones as the imaginary part, read in bit-reversed
// order: the four inputs of the group at g come from rev(g) plus rev(0 .. 3)
// = 0, 1024, 512, 1536. The lanes work on the groups g + j 2048 / lanes,
// whose inputs lie side by side (rev(g) + rev(j)); their outputs are turned
// back into rows.
template <typename T, typename Source>
[[gnu::always_inline]] inline void FirstStage(const Source& source, const uint32_t* reversal,
                                              double* re, double* im) {
  constexpr int kStride = kHalf / kLanes<T>;
  for (int g = 0; g < kStride; g += 4) {
    const int n = 2 * static_cast<int>(reversal[g]);
    T in[8], a, b;
    for (int q = 0; q < 4; ++q) {
      source.template Get<T>(n + (q == 0 ? 0 : q == 1 ? 2048 : q == 2 ? 1024 : 3072), a, b);
      Split(a, b, in[2 * q], in[2 * q + 1]);
    }
    const Radix4<T> x = Combine(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]);
    StoreRows(re + g, x.r0, x.r1, x.r2, x.r3);
    StoreRows(im + g, x.i0, x.i1, x.i2, x.i3);
  }
}

// Length L to 4L over the whole buffer, a lane per value of k.
template <int L, typename T>
[[gnu::always_inline]] inline void RadixFourPass(double* __restrict re, double* __restrict im,
                                                 const double* __restrict tw) {
  static_assert(L % kLanes<T> == 0);
  const double* w1r = tw;
  const double* w1i = tw + L;
  const double* w2r = tw + 2 * L;
  const double* w2i = tw + 3 * L;
  const double* w3r = tw + 4 * L;
  const double* w3i = tw + 5 * L;
  for (int base = 0; base < kHalf; base += 4 * L) {
    double* r = re + base;
    double* i = im + base;
    for (int k = 0; k < L; k += kLanes<T>) {
      T br, bi, cr, ci, dr, di;
      Twiddle(Load<T>(w2r + k), Load<T>(w2i + k), Load<T>(r + L + k), Load<T>(i + L + k), br, bi);
      Twiddle(Load<T>(w1r + k), Load<T>(w1i + k), Load<T>(r + 2 * L + k), Load<T>(i + 2 * L + k),
              cr, ci);
      Twiddle(Load<T>(w3r + k), Load<T>(w3i + k), Load<T>(r + 3 * L + k), Load<T>(i + 3 * L + k),
              dr, di);
      const Radix4<T> x = Combine(Load<T>(r + k), Load<T>(i + k), br, bi, cr, ci, dr, di);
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
template <int L, typename T>
[[gnu::always_inline]] inline void RadixTwoPass(double* __restrict re, double* __restrict im,
                                                const double* __restrict tw) {
  static_assert(L % kLanes<T> == 0);
  for (int k = 0; k < L; k += kLanes<T>) {
    T br, bi;
    Twiddle(Load<T>(tw + k), Load<T>(tw + L + k), Load<T>(re + L + k), Load<T>(im + L + k), br, bi);
    const T ar = Load<T>(re + k), ai = Load<T>(im + k);
    Store(re + k, ar + br);
    Store(im + k, ai + bi);
    Store(re + L + k, ar - br);
    Store(im + L + k, ai - bi);
  }
}

// The complex transform's stages after the first (length 4 to 2048).
template <typename T>
[[gnu::always_inline]] inline void LaterStages(double* re, double* im, const double* tw) {
  static_assert(kHalf == 2048, "the stages below are laid out for 2048 points");
  RadixFourPass<4, T>(re, im, tw);
  tw += 6 * 4;
  RadixFourPass<16, T>(re, im, tw);
  tw += 6 * 16;
  RadixFourPass<64, T>(re, im, tw);
  tw += 6 * 64;
  RadixFourPass<256, T>(re, im, tw);
  tw += 6 * 256;
  RadixTwoPass<1024, T>(re, im, tw);
}

// power[b] (+)= |X[b]|^2 share for b = 1 .. 2048 from the complex transform
// in re, im; the first transform of a compute adds to 0 instead, so the
// array needs no clearing.
template <typename T>
[[gnu::always_inline]] inline void AddPower(const SpectrumAnalyser& a, double* power, double share,
                                            bool first) {
  constexpr int kN = kLanes<T>;
  const double* re = a.mHalfRe.data();
  const double* im = a.mHalfIm.data();
  const double* wr = a.mRealTwiddleRe.data();
  const double* wi = a.mRealTwiddleIm.data();
  const T factor = Splat<T>(share);
  int k = 1;
  for (; k + kN <= kHalf; k += kN) {
    // Bins k .. k + lanes - 1 and, reversed, kHalf - k down to kHalf - k - lanes + 1.
    T xr, xi;
    RealBin(Load<T>(re + k), Load<T>(im + k), Reversed(Load<T>(re + kHalf - k - (kN - 1))),
            Reversed(Load<T>(im + kHalf - k - (kN - 1))), Load<T>(wr + k), Load<T>(wi + k), xr, xi);
    const T value = (xr * xr + xi * xi) * factor;
    Store(power + k, first ? value + Splat<T>(0.0) : Load<T>(power + k) + value);
  }
  for (; k < kHalf; ++k) {
    double xr, xi;
    RealBin(re[k], im[k], re[kHalf - k], im[kHalf - k], wr[k], wi[k], xr, xi);
    const double value = (xr * xr + xi * xi) * share;
    power[k] = first ? 0.0 + value : power[k] + value;
  }
  const double nyquist = re[0] - im[0];
  const double value = (nyquist * nyquist + 0.0 * 0.0) * share;
  power[kBins] = first ? 0.0 + value : power[kBins] + value;
}

// The entry functions of each path.
template <typename T> [[gnu::always_inline]] inline void HalfOfSamples(SpectrumAnalyser& a) {
  FirstStage<T>(PlainSamples{a.mSamples.data()}, a.mBitReversal.data(), a.mHalfRe.data(),
                a.mHalfIm.data());
  LaterStages<T>(a.mHalfRe.data(), a.mHalfIm.data(), a.mStageTwiddle.data());
}

template <typename T>
[[gnu::always_inline]] inline void PowerOfWindow(SpectrumAnalyser& a, const float* samples,
                                                 double* power, double share, bool first) {
  FirstStage<T>(WindowedSamples{samples, a.mWindow.data()}, a.mBitReversal.data(), a.mHalfRe.data(),
                a.mHalfIm.data());
  LaterStages<T>(a.mHalfRe.data(), a.mHalfIm.data(), a.mStageTwiddle.data());
  AddPower<T>(a, power, share, first);
}

struct PathFunctions {
  void (*halfOfSamples)(SpectrumAnalyser&);
  void (*powerOfWindow)(SpectrumAnalyser&, const float*, double*, double, bool);
  void (*laterStages)(double*, double*, const double*);
};

#define KEST_SPECTRUM_PATH(name, type, ...)                                                        \
  __VA_ARGS__ void HalfOfSamples##name(SpectrumAnalyser& a) {                                      \
    HalfOfSamples<type>(a);                                                                        \
  }                                                                                                \
  __VA_ARGS__ void PowerOfWindow##name(SpectrumAnalyser& a, const float* samples, double* power,   \
                                       double share, bool first) {                                 \
    PowerOfWindow<type>(a, samples, power, share, first);                                          \
  }                                                                                                \
  __VA_ARGS__ void LaterStages##name(double* re, double* im, const double* tw) {                   \
    LaterStages<type>(re, im, tw);                                                                 \
  }                                                                                                \
  constexpr PathFunctions k##name##Functions = {HalfOfSamples##name, PowerOfWindow##name,          \
                                                LaterStages##name};

KEST_SPECTRUM_PATH(Plain, double)
KEST_SPECTRUM_PATH(Sse2, Two)
#if defined(__x86_64__) || defined(__i386__)
KEST_SPECTRUM_PATH(Avx2, Four, __attribute__((target("avx2"))))
#endif
#undef KEST_SPECTRUM_PATH

const PathFunctions& Functions(SpectrumAnalyser::Path path) {
  switch (path) {
  case SpectrumAnalyser::Path::kPlain:
    return kPlainFunctions;
#if defined(__x86_64__) || defined(__i386__)
  case SpectrumAnalyser::Path::kAvx2:
    return SpectrumAnalyser::Supports(path) ? kAvx2Functions : kSse2Functions;
#endif
  default:
    return kSse2Functions;
  }
}

} // namespace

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
    mHalfRe[g] = x.r0;
    mHalfIm[g] = x.i0;
    mHalfRe[g + 1] = x.r1;
    mHalfIm[g + 1] = x.i1;
    mHalfRe[g + 2] = x.r2;
    mHalfIm[g + 2] = x.i2;
    mHalfRe[g + 3] = x.r3;
    mHalfIm[g + 3] = x.i3;
  }
  Functions(mPath).laterStages(mHalfRe.data(), mHalfIm.data(), mStageTwiddle.data());
}

void SpectrumAnalyser::Transform() {
  Functions(mPath).halfOfSamples(*this);
  mSpectrum[0] = {mHalfRe[0] + mHalfIm[0], 0.0};
  mSpectrum[kBins] = {mHalfRe[0] - mHalfIm[0], 0.0};
  for (int k = 1; k < kHalf; ++k) {
    double xr, xi;
    RealBin(mHalfRe[k], mHalfIm[k], mHalfRe[kHalf - k], mHalfIm[kHalf - k], mRealTwiddle[k].real(),
            mRealTwiddle[k].imag(), xr, xi);
    mSpectrum[k] = {xr, xi};
  }
}

void SpectrumAnalyser::Clear() {
  mBands.clear();
  mWindowClipDepth = 0.0f;
  mWindowLimiterReduction = 0.0f;
}

namespace {

// The pair's two stages are neighbouring fields of a record, so their four
// samples lie together: stage 0 channels 0 and 1, then stage 1's.
constexpr std::size_t kPairOffset[2] = {offsetof(CaptureRecord, input),
                                        offsetof(CaptureRecord, postClip)};
static_assert(offsetof(CaptureRecord, postClip) == offsetof(CaptureRecord, input) + 8 &&
              offsetof(CaptureRecord, output) == offsetof(CaptureRecord, postClip) + 8);
// The 16 bytes from output hold clipDepth and limitGr in their upper half.
constexpr std::size_t kMaximaOffset = offsetof(CaptureRecord, output);
static_assert(offsetof(CaptureRecord, clipDepth) == kMaximaOffset + 8 &&
              offsetof(CaptureRecord, limitGr) == kMaximaOffset + 12);

// x where it is larger than m, else m: a NaN x never replaces m.
[[gnu::always_inline]] inline FloatFour Larger(FloatFour x, FloatFour m) {
  return x > m ? x : m;
}

} // namespace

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
  // of end - 4096, then, if it wraps, from index 0. One pass reads both
  // stages' samples and the window's maxima; none without channels.
  const auto first_index = static_cast<std::size_t>((end - kSize) % ring_size);
  const int first_run = static_cast<int>(std::min<uint64_t>(ring_size - first_index, kSize));
  if (channels > 0) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(state.mSampleRing.data());
    float* planes[4] = {mStageSamples[0].data(), mStageSamples[1].data(), mStageSamples[2].data(),
                        mStageSamples[3].data()};
    FloatFour maxima = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto read = [&](std::size_t from, int to, int count) {
      const unsigned char* record = bytes + from * sizeof(CaptureRecord);
      int k = to;
      for (; k + 4 <= to + count; k += 4, record += 4 * sizeof(CaptureRecord)) {
        FloatFour q[4];
        for (int j = 0; j < 4; ++j) {
          std::memcpy(&q[j], record + j * sizeof(CaptureRecord) + kPairOffset[pair], sizeof q[j]);
          FloatFour m;
          std::memcpy(&m, record + j * sizeof(CaptureRecord) + kMaximaOffset, sizeof m);
          maxima = Larger(m, maxima);
        }
        const FloatFour t0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
        const FloatFour t1 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
        const FloatFour t2 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
        const FloatFour t3 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
        const FloatFour out[4] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5),
                                  __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                                  __builtin_shufflevector(t1, t3, 0, 1, 4, 5),
                                  __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
        for (int p = 0; p < 4; ++p)
          std::memcpy(planes[p] + k, &out[p], sizeof out[p]);
      }
      for (; k < to + count; ++k, record += sizeof(CaptureRecord)) {
        FloatFour q, m;
        std::memcpy(&q, record + kPairOffset[pair], sizeof q);
        std::memcpy(&m, record + kMaximaOffset, sizeof m);
        maxima = Larger(m, maxima);
        for (int p = 0; p < 4; ++p)
          planes[p][k] = q[p];
      }
    };
    read(first_index, 0, first_run);
    read(0, first_run, kSize - first_run);
    mWindowClipDepth = maxima[2];
    mWindowLimiterReduction = maxima[3];
  }

  // 1 / channels is exact for one or two channels, so this equals a division.
  const double share = 1.0 / channels;
  const PathFunctions& functions = Functions(mPath);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < channels; ++c)
      functions.powerOfWindow(*this, mStageSamples[2 * i + c].data(), mPower[i].data(), share,
                              c == 0);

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
    double sum[2] = {0.0, 0.0};
    for (int b = f; b < band_end; ++b) {
      sum[0] += mPower[0][b];
      sum[1] += mPower[1][b];
    }
    const double centre = std::sqrt(static_cast<double>((band_end - 1) * f)) * fs / kSize;
    mBands.push_back(
        {centre, BandLevel(sum[0] / (band_end - f)), BandLevel(sum[1] / (band_end - f))});
    f = band_end;
  }
}

} // namespace kest
