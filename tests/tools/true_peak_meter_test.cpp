// kest-host's true-peak meter against ideal reconstruction, computed here by
// brute force: every sample's sinc summed at each point of a fine grid, the
// crest then found by golden-section search. Tones whose crest is known
// exactly, and a hard-clipped programme, where a short 4x interpolator reads
// up to 1 dB low.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "true_peak_meter.h"

namespace {

using kest_host::TruePeakMeter;

double Db(double linear) {
  return 20.0 * std::log10(linear);
}

// Channel x (frames apart in interleaved) reconstructed at time t, in
// samples, from all its samples: sin(pi (t - i)) = (-1)^i sin(pi t).
double Reconstructed(const std::vector<double>& x, size_t channels, size_t channel, double t) {
  const double nearest = std::round(t);
  if (std::fabs(t - nearest) < 1e-12) {
    const auto i = static_cast<long>(nearest);
    const long frames = static_cast<long>(x.size() / channels);
    return i >= 0 && i < frames ? x[static_cast<size_t>(i) * channels + channel] : 0.0;
  }
  double sum = 0.0;
  for (size_t i = 0, n = x.size() / channels; i < n; ++i) {
    const double term = x[i * channels + channel] / (t - static_cast<double>(i));
    sum += (i % 2 == 0) ? term : -term;
  }
  return std::sin(M_PI * t) / M_PI * sum;
}

// The ideal true peak: a 32x grid over the signal and the 40 samples either
// side, then the crest near every grid point within 0.5 dB of the largest.
double ReferencePeak(const std::vector<double>& x, size_t channels) {
  const int grid = 32;
  const long frames = static_cast<long>(x.size() / channels);
  double peak = 0.0;
  for (size_t c = 0; c < channels; ++c) {
    std::vector<double> values;
    const long first = -40 * grid, last = (frames + 40) * grid;
    for (long k = first; k <= last; ++k)
      values.push_back(std::fabs(Reconstructed(x, channels, c, static_cast<double>(k) / grid)));
    const double gridPeak = *std::max_element(values.begin(), values.end());
    for (size_t k = 1; k + 1 < values.size(); ++k) {
      if (values[k] < gridPeak * 0.94 || values[k] < values[k - 1] || values[k] < values[k + 1])
        continue;
      const double centre = static_cast<double>(first + static_cast<long>(k)) / grid;
      double lo = centre - 1.0 / grid, hi = centre + 1.0 / grid;
      const double g = (std::sqrt(5.0) - 1.0) / 2.0;
      auto f = [&](double t) { return std::fabs(Reconstructed(x, channels, c, t)); };
      for (int i = 0; i < 60; ++i) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        (f(m1) < f(m2) ? lo : hi) = f(m1) < f(m2) ? m1 : m2;
      }
      peak = std::max({peak, values[k], f((lo + hi) / 2)});
    }
  }
  return peak;
}

// A tone of amplitude a faded in and out over fade samples (raised cosine),
// so that the ends add nothing above its crest.
std::vector<double> Tone(double cyclesPerSample, double phase, double a, int frames, int fade) {
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const int edge = std::min(i, frames - 1 - i);
    const double gain = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * (edge + 1) / (fade + 1));
    x[static_cast<size_t>(i)] = gain * a * std::sin(2 * M_PI * cyclesPerSample * i + phase);
  }
  return x;
}

// Stereo programme, bright and loud, hard-clipped at full scale: a decaying
// low thump, a chord with upper harmonics and hiss that falls off towards
// the top, pushed into the clip, which fills the spectrum up to the Nyquist
// frequency as clipping does.
std::vector<double> ClippedProgramme(int frames, double rate, double drive, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::vector<double> x(2 * static_cast<size_t>(frames));
  double hiss[2] = {};
  for (int i = 0; i < frames; ++i) {
    const double t = i / rate;
    const double thump = std::exp(-8.0 * std::fmod(t, 0.25)) * std::sin(2 * M_PI * 55.0 * t);
    for (int c = 0; c < 2; ++c) {
      double chord = 0.0;
      for (double f : {440.0, 554.4, 659.3, 3520.0, 7040.0, 13200.0})
        chord += 0.12 * std::sin(2 * M_PI * f * (1.0 + 0.002 * c) * t + c);
      hiss[c] += 0.5 * (noise(random) - hiss[c]);
      const double v = drive * (0.6 * thump + chord + hiss[c]);
      x[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] = std::clamp(v, -1.0, 1.0);
    }
  }
  return x;
}

double Measure(const std::vector<double>& x, unsigned channels, double rate, size_t piece) {
  TruePeakMeter meter(channels, rate);
  const size_t frames = x.size() / channels;
  for (size_t at = 0; at < frames; at += piece)
    meter.Add(x.data() + at * channels, std::min(piece, frames - at));
  return meter.Peak();
}

// Each case against its known crest (or, where none is known, the brute
// force): never more than 0.05 dB low, at most 0.1 dB high, since a delivery
// check must not pass a file a better meter would fail; the same whether the
// audio comes in one piece or in awkward pieces.
TEST(TruePeakMeter, MatchesIdealReconstruction) {
  struct Case {
    const char* name;
    std::vector<double> samples;
    unsigned channels;
    double rate;
    double known; // the crest, linear; 0 where only the brute force knows it
  };
  const std::vector<Case> cases = {
      // Samples at +-0.707 of the crest, which falls half-way between them.
      {"quarter rate, 45 degrees", Tone(0.25, M_PI / 4, 0.5, 2000, 200), 1, 48000, 0.5},
      // The crest 1/16 of a sample off every 8x grid point.
      {"quarter rate, off the grid", Tone(0.25, M_PI / 4 + M_PI / 16, 0.5, 2000, 200), 1, 48000,
       0.5},
      // Cut in and out at full level: the ends ring above the crest.
      {"quarter rate, abrupt ends", Tone(0.25, M_PI / 4, 1.0, 2000, 0), 1, 48000, 0},
      {"21.6 kHz at 48 kHz", Tone(0.45, 0.3, 0.9, 2000, 300), 1, 48000, 0.9},
      {"20 kHz at 44.1 kHz", Tone(20000.0 / 44100.0, 1.1, 0.9, 2000, 300), 1, 44100, 0.9},
      {"40 kHz at 96 kHz (4x)", Tone(40000.0 / 96000.0, 0.7, 0.9, 2000, 300), 1, 96000, 0.9},
      {"80 kHz at 192 kHz (2x)", Tone(80000.0 / 192000.0, 0.2, 0.9, 2000, 300), 1, 192000, 0.9},
      {"hard-clipped, 48 kHz", ClippedProgramme(1500, 48000, 4.0, 1), 2, 48000, 0},
      {"hard-clipped harder, 44.1 kHz", ClippedProgramme(1500, 44100, 10.0, 2), 2, 44100, 0},
      {"hard-clipped, 96 kHz", ClippedProgramme(1500, 96000, 6.0, 3), 2, 96000, 0},
      // Ends on a full-scale run: the ringing after the last sample counts.
      {"ends clipped", ClippedProgramme(700, 48000, 30.0, 4), 2, 48000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double ideal = c.known > 0 ? c.known : ReferencePeak(c.samples, c.channels);
    const double whole = Measure(c.samples, c.channels, c.rate, c.samples.size());
    std::printf("  %-30s ideal %+.3f dBTP, meter %+.3f dBTP (%+.3f dB)\n", c.name, Db(ideal),
                Db(whole), Db(whole) - Db(ideal));
    EXPECT_GE(Db(whole), Db(ideal) - 0.05);
    EXPECT_LE(Db(whole), Db(ideal) + 0.1);
    for (size_t piece : {1, 7, 1000, 1031})
      EXPECT_NEAR(Measure(c.samples, c.channels, c.rate, piece), whole, 1e-6 * whole)
          << "in pieces of " << piece;
  }
}

// Silence reads -inf; non-finite samples count as silence; samples pass
// through unchanged, so the true peak is never below the sample peak.
TEST(TruePeakMeter, SilenceNonFiniteAndSamplePeak) {
  TruePeakMeter silent(2, 48000);
  const std::vector<double> zeros(2000, 0.0);
  silent.Add(zeros.data(), 1000);
  EXPECT_EQ(silent.Dbtp(), -INFINITY);

  TruePeakMeter spoilt(1, 48000);
  const std::vector<double> bad = {NAN, INFINITY, -INFINITY, 0.0};
  spoilt.Add(bad.data(), bad.size());
  EXPECT_EQ(spoilt.Peak(), 0.0);

  // One sample: its ringing never exceeds it; DC: the flat top reads the level.
  for (const std::vector<double>& x :
       {std::vector<double>{0.0, 0.0, -0.8, 0.0}, std::vector<double>(3000, 0.25)}) {
    TruePeakMeter meter(1, 44100);
    meter.Add(x.data(), x.size());
    const double samplePeak = std::fabs(*std::max_element(
        x.begin(), x.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_GE(meter.Peak(), samplePeak);
    EXPECT_NEAR(Db(meter.Peak()), Db(ReferencePeak(x, 1)), 0.1);
  }
  EXPECT_EQ(TruePeakMeter(1, 44100).Oversampling(), 8);
  EXPECT_EQ(TruePeakMeter(1, 96000).Oversampling(), 4);
  EXPECT_EQ(TruePeakMeter(1, 192000).Oversampling(), 2);
}

} // namespace
