#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kest::test {

// A stretch of test signal: its level in dBFS (sine peak, or noise RMS) and
// its length in seconds.
struct LevelSegment {
  double dbfs;
  double seconds;
};

// Generates segments of stereo signal (both channels equal for sines, two
// independent noises otherwise) and hands them to sink(const double*
// interleaved, int frames) in chunks, frames always interleaved by two.
class LoudnessSignal {
public:
  static constexpr int kChunkFrames = 4096;

  // A sine of `frequency` Hz, phase continuous across segments.
  static LoudnessSignal Sine(double sample_rate, double frequency) {
    return LoudnessSignal(sample_rate, frequency, 0);
  }
  // Gaussian white noise from a fixed seed.
  static LoudnessSignal Noise(double sample_rate, uint64_t seed) {
    return LoudnessSignal(sample_rate, 0.0, seed);
  }

  template <class Sink> void Play(const std::vector<LevelSegment>& segments, Sink&& sink) {
    for (const LevelSegment& s : segments)
      Play(s, sink);
  }

  template <class Sink> void Play(const LevelSegment& segment, Sink&& sink) {
    const double level = std::pow(10.0, segment.dbfs / 20.0);
    int64_t left = std::llround(segment.seconds * mSampleRate);
    while (left > 0) {
      const int frames = static_cast<int>(left < kChunkFrames ? left : kChunkFrames);
      for (int i = 0; i < frames; ++i) {
        if (mFrequency > 0.0) {
          const double x = level * std::sin(2.0 * std::numbers::pi * mFrequency *
                                            static_cast<double>(mPosition) / mSampleRate);
          mChunk[2 * i] = x;
          mChunk[2 * i + 1] = x;
        } else {
          mChunk[2 * i] = level * mNoise(mRng);
          mChunk[2 * i + 1] = level * mNoise(mRng);
        }
        ++mPosition;
      }
      sink(mChunk.data(), frames);
      left -= frames;
    }
  }

private:
  LoudnessSignal(double sample_rate, double frequency, uint64_t seed)
      : mSampleRate(sample_rate), mFrequency(frequency), mRng(seed),
        mChunk(2 * static_cast<size_t>(kChunkFrames)) {}

  double mSampleRate;
  double mFrequency;
  std::mt19937_64 mRng;
  std::normal_distribution<double> mNoise{0.0, 1.0};
  std::vector<double> mChunk;
  int64_t mPosition = 0;
};

} // namespace kest::test
