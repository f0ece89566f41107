#pragma once

namespace kest {

// One fractional-octave band of a stage pair's spectra.
struct SpectrumBand {
  double centreFrequency = 0.0; // Hz, geometric mean of the first and last bin
  double levelFirst = 0.0;      // dB, first stage of the pair
  double levelSecond = 0.0;     // dB, second stage of the pair
};

} // namespace kest
