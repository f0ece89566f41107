/*
 * Synthesises ten seconds of stereo drums and bass from formulas and a fixed-seed noise generator.
 * Each Add function mixes one note into a shared Mix, passing a per-sample lambda that keeps its
 * own oscillator or filter state. The bars are laid out first, then the end is faded, and last the
 * whole is scaled to a set peak and interleaved. All drum voices draw from one Noise, so the order
 * of the calls affects the samples.
 */
#include "demo_programme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kest_host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;
constexpr double kSeconds = 10.0;
constexpr double kBeat = 0.5; // 120 beats per minute
constexpr double kBar = 4 * kBeat;
constexpr double kPeakDbfs = -0.3;

// xorshift32: cheap, and the same sequence everywhere.
struct Noise {
  // The state must not be 0, since the shifts and XORs would then give 0 for ever. From any other
  // value they never reach 0, so Next stays strictly between -1 and 1.
  uint32_t mState = 0x2545F491u;
  double Next() {
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return static_cast<double>(mState) / 2147483648.0 - 1.0;
  }
};

class Mix {
public:
  explicit Mix(size_t frames) : mLeft(frames, 0.0), mRight(frames, 0.0) {}

  // Calls voice(t) for every frame from start for length seconds; voice
  // returns the left and right sample at time t after the start.
  template <typename Voice> void Add(double start, double length, Voice voice) {
    const auto first = static_cast<size_t>(std::llround(start * kRate));
    const auto count = static_cast<size_t>(length * kRate);
    // Notes running past the end are cut off: the last hat starts at 9.75 s and lasts 0.27 s,
    // beyond the 10 s of the mix. Frames are visited once each and in order, which the voices need
    // for the state they carry from sample to sample.
    for (size_t i = 0; i < count && first + i < mLeft.size(); ++i) {
      const auto [l, r] = voice(static_cast<double>(i) / kRate);
      mLeft[first + i] += l;
      mRight[first + i] += r;
    }
  }

  std::vector<double> mLeft, mRight;
};

struct Pair {
  double l, r;
};

void AddKick(Mix& mix, double start, double gain, Noise& noise) {
  double phase = 0.0;
  mix.Add(start, 0.45, [&](double t) {
    // A falling pitch gives the thump, a short noise burst the beater.
    const double frequency = 45.0 + 110.0 * std::exp(-t / 0.03);
    // The phase is summed step by step because the frequency changes, falling from 155 Hz towards
    // 45 Hz. Computing sin(2 * pi * f * t) with the current f would bend the pitch wrongly.
    phase += 2.0 * kPi * frequency / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.22) * std::min(1.0, t / 0.001);
    const double click = 0.35 * noise.Next() * std::exp(-t / 0.002);
    const double v = gain * (body + click);
    return Pair{v, v};
  });
}

void AddSnare(Mix& mix, double start, double gain, Noise& noise) {
  double lowL = 0.0, lowR = 0.0;
  mix.Add(start, 0.35, [&](double t) {
    const double tone = 0.55 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.05) +
                        0.25 * std::sin(2.0 * kPi * 330.0 * t) * std::exp(-t / 0.03);
    // Partly decorrelated noise, high-passed by subtracting a one-pole low-pass.
    const double common = noise.Next(), side = noise.Next();
    // The side part enters with opposite signs, so it widens the stereo image and cancels in a
    // mono sum.
    const double nl = 0.85 * common + 0.3 * side, nr = 0.85 * common - 0.3 * side;
    lowL += 0.2 * (nl - lowL);
    lowR += 0.2 * (nr - lowR);
    const double envelope = std::exp(-t / 0.09) * std::min(1.0, t / 0.0005);
    return Pair{gain * (tone * std::min(1.0, t / 0.0005) + 0.9 * (nl - lowL) * envelope),
                gain * (tone * std::min(1.0, t / 0.0005) + 0.9 * (nr - lowR) * envelope)};
  });
}

void AddHat(Mix& mix, double start, double gain, double decay, double pan, Noise& noise) {
  double previous = 0.0, previousDifference = 0.0;
  // After six decay times the envelope is down to about 0.25 percent, so the cut is hardly
  // audible.
  mix.Add(start, 6.0 * decay, [&](double t) {
    const double n = noise.Next();
    const double difference = n - previous; // twice differenced: mostly top octaves
    const double v = (difference - previousDifference) * 0.5 * gain * std::exp(-t / decay);
    previous = n;
    previousDifference = difference;
    // A pan of 0.3 gives gains of 0.7 on the left and 1.3 on the right; the sum stays the same.
    return Pair{v * (1.0 - pan), v * (1.0 + pan)};
  });
}

void AddBassNote(Mix& mix, double start, double length, double frequency, double gain) {
  mix.Add(start, length, [&](double t) {
    // A band-limited, slightly soft saw: ten harmonics falling faster than 1/k.
    double v = 0.0;
    // The highest note is 98 Hz, so the tenth harmonic lies at 980 Hz, far below half the sample
    // rate, and nothing aliases.
    for (int k = 1; k <= 10; ++k)
      v += std::sin(2.0 * kPi * frequency * k * t) / std::pow(k, 1.3);
    const double attack = std::min(1.0, t / 0.004);
    const double release = std::min(1.0, (length - t) / 0.02);
    const double envelope = attack * release * (0.55 + 0.45 * std::exp(-t / 0.12));
    const double s = gain * v * envelope;
    return Pair{s, s};
  });
}

} // namespace

DemoProgramme SynthesiseDemoProgramme() {
  const auto frames = static_cast<size_t>(kSeconds * kRate);
  Mix mix(frames);
  Noise noise;

  // Bar roots E1, E1, G1, D1, E1; eight eighth notes a bar with an octave jump.
  const double roots[] = {41.20, 41.20, 49.00, 36.71, 41.20};
  const int steps[] = {0, 0, 12, 0, 0, 3, 0, 7};
  // 10 s / 2 s = 5 bars, one for each entry of roots. A longer programme needs more roots, or the
  // index runs past the array.
  const int bars = static_cast<int>(kSeconds / kBar);
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * kBar;
    for (int eighth = 0; eighth < 8; ++eighth) {
      // Steps are semitones: 12 doubles 41.20 Hz to 82.40 Hz.
      const double frequency = roots[bar] * std::pow(2.0, steps[eighth] / 12.0);
      AddBassNote(mix, t0 + eighth * kBeat / 2, 0.22, frequency, 0.32);
    }
    for (double beat : {0.0, 2.0})
      AddKick(mix, t0 + beat * kBeat, 1.0, noise);
    if (bar % 2 == 1)
      AddKick(mix, t0 + 2.5 * kBeat, 0.8, noise);
    for (double beat : {1.0, 3.0})
      AddSnare(mix, t0 + beat * kBeat, bar == 0 && beat == 1.0 ? 0.0 : 0.85, noise);
    if (bar > 0)
      for (int eighth = 0; eighth < 8; ++eighth)
        AddHat(mix, t0 + eighth * kBeat / 2, eighth % 2 ? 0.16 : 0.12, eighth % 2 ? 0.045 : 0.015,
               eighth % 2 ? 0.3 : -0.2, noise);
  }

  // Close without a click, then set the loudest sample to the peak level.
  const size_t fade = kRate / 20;
  // Runs backwards from the last frame, which gets 0, over 2400 frames or 50 ms.
  for (size_t i = 0; i < fade; ++i) {
    const double g = static_cast<double>(i) / fade;
    mix.mLeft[frames - 1 - i] *= g;
    mix.mRight[frames - 1 - i] *= g;
  }
  double peak = 0.0;
  for (size_t i = 0; i < frames; ++i)
    peak = std::max({peak, std::fabs(mix.mLeft[i]), std::fabs(mix.mRight[i])});
  // The peak is taken after the fade, so it is that of the final samples. -0.3 dBFS is a factor of
  // about 0.966, and one scale for both channels keeps their balance.
  const double scale = std::pow(10.0, kPeakDbfs / 20.0) / peak;

  DemoProgramme programme;
  programme.sampleRate = kRate;
  programme.channels = 2;
  programme.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    programme.samples[2 * i] = mix.mLeft[i] * scale;
    programme.samples[2 * i + 1] = mix.mRight[i] * scale;
  }
  return programme;
}

} // namespace kest_host
