#pragma once

// The largest absolute sample value seen, and its level in dBFS.

#include <cmath>
#include <cstddef>

namespace kest_host {

struct SamplePeak {
  double peak = 0.0;

  void Add(const double* samples, size_t count) {
    double p = peak;
    for (size_t i = 0; i < count; ++i)
      p = std::fmax(p, std::fabs(samples[i]));
    peak = p;
  }

  // -inf for silence.
  double Dbfs() const { return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY; }
};

} // namespace kest_host
