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
// Allocation: the constructor allocates (the band capacity); every table is a
// fixed member filled there. Compute() and the transforms allocate nothing;
// the 256 reserved bands cover every rate of 8 kHz or more. The object is
// about 250 kB: hold it as a member or on the heap, not on a small stack.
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

  std::array<uint32_t, kHalf> mBitReversal; // m with its 11 bits reversed
  std::array<double, kStageTwiddles> mStageTwiddle;
  std::array<std::complex<double>, kBins + 1> mRealTwiddle; // exp(-2 pi i k / 4096), k <= 2048
  std::array<double, kSize> mWindow;                        // periodic Hann
  std::array<double, kSize> mSamples{};                     // the real transform's input
  std::array<double, kHalf> mHalfRe{};                      // the complex transform in and out
  std::array<double, kHalf> mHalfIm{};
  std::array<std::complex<double>, kBins + 1> mSpectrum{}; // bins 0 .. 2048 of `samples`
  std::vector<SpectrumBand> mBands;                        // ascending frequency
  float mWindowClipDepth = 0.0f;                           // dB, largest in the window
  float mWindowLimiterReduction = 0.0f;                    // dB, largest in the window
  // Computes run so far; the editor's update promises a bounded number per tick.
  uint64_t mComputeCount = 0;
  // Power per bin (1 to 2048) of the two stages; the first transform of a
  // compute overwrites it.
  std::array<std::array<double, kBins + 1>, 2> mPower{};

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

private:
  // The complex transform of `samples` packed into half_re, half_im.
  void HalfTransform();
  // The transform of `samples`, its bins' power times `share` added to
  // `power` (bins 1 to 2048), or, when `first`, added to 0 and stored.
  void AddPower(std::array<double, kBins + 1>& power, double share, bool first);
  // The complex transform's stages after the first (length 4 to 2048).
  void LaterStages();
};

} // namespace kest
