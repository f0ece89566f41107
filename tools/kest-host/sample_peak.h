#pragma once

// The largest absolute sample value seen, and its level in dBFS.

#include <cmath>
#include <cstddef>

namespace kest_host {

struct SamplePeak {
  double mPeak = 0.0;

  void Add(const double* samples, size_t count) {
    // A NaN compares false and is passed over, as fmax would; written as a
    // comparison so that the loop vectorises.
    double p = mPeak;
    for (size_t i = 0; i < count; ++i) {
      const double a = std::fabs(samples[i]);
      p = a > p ? a : p;
    }
    mPeak = p;
  }

  // -inf for silence.
  double Dbfs() const { return mPeak > 0.0 ? 20.0 * std::log10(mPeak) : -INFINITY; }
};

} // namespace kest_host
