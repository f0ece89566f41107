#pragma once

namespace kest {

// One fractional-octave band of a stage pair's spectra.
struct SpectrumBand {
  double centre_frequency = 0.0; // Hz, geometric mean of the first and last bin
  double level_first = 0.0;      // dB, first stage of the pair
  double level_second = 0.0;     // dB, second stage of the pair
};

} // namespace kest
