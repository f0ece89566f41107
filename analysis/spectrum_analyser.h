#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/spectrum_band.h"

namespace kest {

// Spectra of two neighbouring stages over a 4096-frame window of an
// AnalysisState's sample ring, in 1/22-octave bands from 20 Hz to 20 kHz.
// Editor thread only.
//
// The 4096-point transform of a real window is done as a 2048-point complex
// transform of the even and odd samples packed as real and imaginary parts
// (radix-4 stages, then one radix-2 stage, on split real and imaginary
// arrays), followed by the split into the real signal's bins.
//
// The transforms work on one, two or four doubles per operation (Path); each
// lane gets the very operations a lone value would, in the same order and
// without fused multiply-adds, so every path gives the same bits. The
// widest the processor has is chosen at construction.
//
// Allocation: the constructor allocates (the band capacity); every table is a
// fixed member filled there. Compute() and the transforms allocate nothing;
// the 256 reserved bands cover every rate of 8 kHz or more. The object is
// about 330 kB: hold it as a member or on the heap, not on a small stack.
// The arrays the transforms run through start on cache lines (64 bytes), so
// that no vector load straddles two: allocate it with new (or make_unique),
// which aligns it; a Windows stack could not.
struct SpectrumAnalyser {
  static constexpr int kSize = 4096;
  static constexpr int kHalf = kSize / 2; // points of the complex transform
  static constexpr int kHalfBits = 11;
  static constexpr int kBins = kSize / 2; // highest bin used (Nyquist)
  static constexpr std::size_t kReservedBands = 256;
  // Radix-4 stages combine four transforms of length L into one of 4L; those
  // for L = 4, 16, 64, 256 keep W^k, W^2k, W^3k (W = exp(-2 pi i / 4L)) for
  // k < L as six arrays (re and im of each). The last, radix-2 stage keeps
  // exp(-2 pi i k / 2048) for k < 1024 as two.
  static constexpr int kStageTwiddles = 6 * (4 + 16 + 64 + 256) + 2 * 1024;

  // Doubles per operation of the transforms: kSse2 is two (SSE2 on x86-64,
  // the compiler's vectors elsewhere), kAvx2 four, only where Supports() it.
  enum class Path { kPlain, kSse2, kAvx2 };
  static bool Supports(Path path);

  std::array<uint32_t, kHalf> mBitReversal; // m with its 11 bits reversed
  alignas(64) std::array<double, kStageTwiddles> mStageTwiddle;
  std::array<std::complex<double>, kBins + 1> mRealTwiddle; // exp(-2 pi i k / 4096), k <= 2048
  // The same for k < 2048, real and imaginary parts apart.
  alignas(64) std::array<double, kHalf> mRealTwiddleRe;
  alignas(64) std::array<double, kHalf> mRealTwiddleIm;
  alignas(64) std::array<double, kSize> mWindow;    // periodic Hann
  alignas(64) std::array<double, kSize> mSamples{}; // Transform()'s input
  // A compute's window as read from the ring, before widening and the Hann
  // window: [2 stage + channel][frame], stage 0 or 1 of the pair.
  alignas(64) std::array<std::array<float, kSize>, 4> mStageSamples{};
  alignas(64) std::array<double, kHalf> mHalfRe{}; // the complex transform in and out
  alignas(64) std::array<double, kHalf> mHalfIm{};
  std::array<std::complex<double>, kBins + 1> mSpectrum{}; // bins 0 .. 2048 of `samples`
  std::vector<SpectrumBand> mBands;                        // ascending frequency
  float mWindowClipDepth = 0.0f;                           // dB, largest in the window
  float mWindowLimiterReduction = 0.0f;                    // dB, largest in the window
  // Computes run so far; the editor's update promises a bounded number per tick.
  uint64_t mComputeCount = 0;
  // Power per bin (1 to 2048) of the two stages; the first transform of a
  // compute overwrites it.
  std::array<std::array<double, kBins + 1>, 2> mPower{};
  Path mPath = Path::kSse2; // the constructor picks the widest supported

  SpectrumAnalyser();

  // Pair 0: input against post-clip; pair 1: post-clip against output. The
  // window is the frames end - 4096 .. end - 1, which must still be in the
  // state's sample ring. With fewer than 4096 valid samples, or without a
  // positive finite sample rate, there are no bands. A pair outside 0..1 is
  // clamped; channels beyond the two a record holds are ignored.
  void Compute(const AnalysisState& state, int pair, uint64_t end);

  // No bands and no window readouts, as before the first compute; allocates
  // nothing.
  void Clear();

  // The 4096-point transform of the real `samples` into `spectrum` (bins 0 to
  // 2048; the others are the conjugates of these).
  void Transform();

  // In-place 2048-point complex transform of half_re, half_im (natural order).
  void ComplexTransform();
};

} // namespace kest
