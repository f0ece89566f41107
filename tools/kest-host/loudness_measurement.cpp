#include "loudness_measurement.h"

#include <cmath>

#include "failure.h"

namespace kest_host {

LoudnessMeasurement::LoudnessMeasurement(unsigned channels, unsigned long sampleRate, bool truePeak)
    : mState(ebur128_init(channels, sampleRate, EBUR128_MODE_I)) {
  if (!mState)
    throw RuntimeFailure("libebur128 cannot measure this format");
  if (truePeak)
    mTruePeak.emplace(channels, static_cast<double>(sampleRate));
}

LoudnessMeasurement::~LoudnessMeasurement() {
  ebur128_destroy(&mState);
}

void LoudnessMeasurement::Add(const double* interleaved, size_t frames) {
  if (frames == 0)
    return;
  ebur128_add_frames_double(mState, interleaved, frames);
  if (mTruePeak)
    mTruePeak->Add(interleaved, frames);
}

double LoudnessMeasurement::IntegratedLufs() const {
  double lufs = -HUGE_VAL;
  if (ebur128_loudness_global(mState, &lufs) != EBUR128_SUCCESS || std::isnan(lufs))
    return -INFINITY;
  return lufs;
}

double LoudnessMeasurement::TruePeakDbtp() const {
  return mTruePeak ? mTruePeak->Dbtp() : NAN;
}

} // namespace kest_host
