#pragma once

// The demo programme of kest-host demo: ten seconds of drums and bass at
// 120 beats per minute, synthesised here so the demo needs no files. Kicks
// and snares stand well above the bass, with peaks just under full scale, so
// that the default settings clip and limit them audibly.

#include <vector>

namespace kest_host {

struct DemoProgramme {
  int sampleRate = 48000;
  int channels = 2;
  std::vector<double> samples; // interleaved
};

// Deterministic: the same samples on every call and every machine.
DemoProgramme SynthesiseDemoProgramme();

} // namespace kest_host
