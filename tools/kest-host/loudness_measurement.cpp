/*
 * Feeds interleaved frames into a libebur128 state and reads integrated loudness or true peak from
 * everything added so far. Each object owns its state from construction to destruction, and
 * reading a result does not reset it.
 */
#include "loudness_measurement.h"

#include <cmath>

#include "failure.h"

namespace kest_host {

LoudnessMeasurement::LoudnessMeasurement(unsigned channels, unsigned long sampleRate, bool truePeak)
    : mState(ebur128_init(channels, sampleRate,
                          truePeak ? EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_I)) {
  if (!mState)
    throw RuntimeFailure("libebur128 cannot measure this format");
}

LoudnessMeasurement::~LoudnessMeasurement() {
  ebur128_destroy(&mState);
}

void LoudnessMeasurement::Add(const double* interleaved, size_t frames) {
  if (frames > 0)
    ebur128_add_frames_double(mState, interleaved, frames);
}

double LoudnessMeasurement::IntegratedLufs() const {
  double lufs = -HUGE_VAL;
  if (ebur128_loudness_global(mState, &lufs) != EBUR128_SUCCESS || std::isnan(lufs))
    return -INFINITY;
  return lufs;
}

double LoudnessMeasurement::TruePeakDbtp() const {
  // The state's mode records the constructor's choice, so no flag of our own has to agree with it.
  if (!(mState->mode & EBUR128_MODE_TRUE_PEAK))
    return NAN;
  double peak = 0.0;
  for (unsigned c = 0; c < mState->channels; ++c) {
    double channelPeak = 0.0;
    if (ebur128_true_peak(mState, c, &channelPeak) == EBUR128_SUCCESS)
      peak = std::fmax(peak, channelPeak);
  }
  // A linear peak of 0.5 gives about -6.02 dBTP.
  return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
}

} // namespace kest_host
