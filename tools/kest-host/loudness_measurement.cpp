#include "loudness_measurement.h"

#include <cmath>

#include "failure.h"

namespace kest_host {

LoudnessMeasurement::LoudnessMeasurement(unsigned channels, unsigned long sampleRate)
    : mState(ebur128_init(channels, sampleRate, EBUR128_MODE_I)) {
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

} // namespace kest_host
