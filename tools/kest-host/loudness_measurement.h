#pragma once

// The host's own measurement of integrated loudness (BS.1770, gated) and true
// peak, with libebur128, independent of whatever the plug-in measures. The
// true peak is what a sample-peak limiter leaves between the samples:
// libebur128 oversamples 4x below 96 kHz, 2x below 192 kHz.

#include <cstddef>

#include <ebur128.h>

namespace kest_host {

class LoudnessMeasurement {
public:
  // Throws RuntimeFailure when libebur128 refuses the format. Without
  // truePeak only the loudness is measured, which costs far less.
  LoudnessMeasurement(unsigned channels, unsigned long sampleRate, bool truePeak = true);
  ~LoudnessMeasurement();
  LoudnessMeasurement(const LoudnessMeasurement&) = delete;
  LoudnessMeasurement& operator=(const LoudnessMeasurement&) = delete;

  void Add(const double* interleaved, size_t frames);
  // LUFS; -inf when nothing passed the gates (silence, or under 400 ms).
  double IntegratedLufs() const;
  // dBTP, the largest of all channels, never below the sample peak; -inf for
  // silence. NaN when the true peak is not measured.
  double TruePeakDbtp() const;

private:
  ebur128_state* mState = nullptr;
};

} // namespace kest_host
