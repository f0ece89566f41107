#pragma once

// The true peak of interleaved audio: the largest magnitude of the
// band-limited signal the samples stand for, as a converter reconstructs it,
// over the whole stream including the ringing before the first and after the
// last sample. kest-host's one true-peak measurement: analyse, render's
// summary and the target search all read it.
//
// Each channel is oversampled by Kaiser-windowed sincs in two stages, the
// first reaching 256 samples to either side; both pass their input samples
// through exactly. Where the oversampled points come near the largest value
// so far, a parabola through each local maximum and its two neighbours
// places the crest between them, so the reading does not depend on where a
// crest falls on the grid. On bright and hard-clipped material this stays
// within a few hundredths of a dB of ideal reconstruction, where a short 4x
// interpolator reads up to 1 dB low.

#include <cstddef>
#include <vector>

namespace kest_host {

// 8x below 96 kHz, 4x below 192 kHz, 2x above.
int TruePeakOversampling(double sampleRate);

// The true peak of interleaved samples held in memory, dBTP (-inf for
// silence): the reading of one TruePeakMeter fed them all, with each channel
// measured on a thread of its own.
double MeasureTruePeakDbtp(const double* interleaved, size_t frames, unsigned channels,
                           double sampleRate);

class TruePeakMeter {
public:
  TruePeakMeter(unsigned channels, double sampleRate);

  // Non-finite samples count as silence.
  void Add(const double* interleaved, size_t frames);
  // The largest of all channels, linear, never below the sample peak; 0 for
  // silence. Includes the ringing after the last sample added so far.
  double Peak() const;
  // dBTP; -inf for silence.
  double Dbtp() const;
  int Oversampling() const { return mFactor; }

private:
  struct Channel {
    // Each stage's input: its history, then the block's.
    std::vector<float> input, doubled;
    float before = 0.0f, last = 0.0f; // the two latest oversampled points
    double peak = 0.0;
  };

  // Moves frames samples, already in ch.input after the history, through
  // both stages into points.
  void Run(Channel& ch, size_t frames, std::vector<float>& points) const;

  unsigned mChannels;
  int mFactor;
  double mRefineBelow;                // a grid point under peak x this cannot hide a new peak
  std::vector<float> mFirst, mSecond; // [tap][phase], oldest tap first
  std::vector<Channel> mState;
  std::vector<float> mPoints;
  double mSamplePeak = 0.0;
};

} // namespace kest_host
