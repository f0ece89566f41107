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
// Allocation: the constructor allocates (the band capacity). Compute() and
// Transform() allocate nothing; the 256 reserved bands cover every rate of
// 8 kHz or more. The object is about 200 kB: hold it as a member or on the
// heap, not on a small stack.
struct SpectrumAnalyser {
  static constexpr int kSize = 4096;
  static constexpr int kBits = 12;
  static constexpr int kBins = kSize / 2; // highest bin used (Nyquist)
  static constexpr std::size_t kReservedBands = 256;

  std::array<uint64_t, kSize> bit_reversal;            // i with its 12 bits reversed
  std::array<std::complex<double>, kSize / 2> twiddle; // exp(-2 pi i k / 4096)
  std::array<double, kSize> window;                    // periodic Hann
  std::array<std::complex<double>, kSize> work{};      // transform in and out
  std::vector<SpectrumBand> bands;                     // ascending frequency
  float window_clip_depth = 0.0f;                      // dB, largest in the window
  float window_limiter_reduction = 0.0f;               // dB, largest in the window
  // Power per bin of the two stages; cleared at every compute.
  std::array<std::array<double, kBins + 1>, 2> power{};

  SpectrumAnalyser();

  // Pair 0: input against post-clip; pair 1: post-clip against output. The
  // window is the frames end - 4096 .. end - 1, which must still be in the
  // state's sample ring. With fewer than 4096 valid samples, or without a
  // positive finite sample rate, there are no bands. A pair outside 0..1 is
  // clamped; channels beyond the two a record holds are ignored.
  void Compute(const AnalysisState& state, int pair, uint64_t end);

  // In-place radix-2 decimation-in-time FFT of `work`.
  void Transform();
};

} // namespace kest
