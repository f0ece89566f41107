#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/gain_ramp.h"
#include "dsp/parameter_snapshot.h"
#include "dsp/stage_frame.h"

namespace kest {

// The per-frame signal chain: input gain, static soft-knee clipper, output gain
// (the clipper section), then a stereo-linked sample-peak limiter with instant
// attack, release in dB/s, make-up to the ceiling and a clamp at the ceiling
// (the limiter section). Each section can be crossfaded out by its mix.
//
// Nothing here allocates; construction, Prepare, UpdateParameters and
// ProcessFrame are all real-time safe. Prepare and UpdateParameters must not
// run concurrently with ProcessFrame (the owner calls them between frames).
struct SampleChain {
  double mSampleRate = 48000.0;        // Hz, never below 1.0
  double mClipThreshold = 1.0;         // linear
  double mKneeLower = 1.0;             // linear, lower edge of the knee
  double mKneeUpper = 1.0;             // linear, upper edge of the knee
  double mKneeWidth = 0.0;             // dB
  double mLimiterThreshold = 1.0;      // linear
  double mCeiling = 1.0;               // linear
  double mReleaseStep = 1.0;           // linear gain factor per frame
  double mLimiterGain = 1.0;           // the limiter's running gain, in (0, 1]
  ParameterSnapshot mLastParameters{}; // what the coefficients were derived from
  bool mPrepared = false;              // false until the first update after a reset
  GainRamp mInputGain;
  GainRamp mOutputGain;
  GainRamp mClipperMix;
  GainRamp mLimiterMix;

  // Frames over which a change of a smoothed quantity is spread: 3 ms, at least 1.
  static int32_t RampLength(double rate);

  // Ready the chain for a sample rate (the plug-in's reset). Coefficients and
  // ramps are left alone: the next UpdateParameters snaps the ramps and
  // recomputes everything for the new rate. A NaN or sub-1 Hz rate becomes 1 Hz.
  void Prepare(double host_sample_rate);

  // Once per block, before its first frame, with the block's parameters.
  // Returns at once when nothing changed; otherwise starts ramps for the
  // smoothed quantities whose targets moved (or snaps them all on the first
  // update after a reset) and recomputes every coefficient.
  void UpdateParameters(const ParameterSnapshot& p);

  // Carries one frame of `channels` (0 to 2) channels through both sections and
  // fills all eight elements of `frame`. input[j] is channel j's sample.
  // Without kReadings the clip depth and limit GR (a logarithm each) are
  // left at 0, for callers that read only the signals; every other element
  // and the chain's state come out the same either way.
  template <bool kReadings = true>
  void ProcessFrame(StageFrame& frame, const std::array<double, 2>& input, int channels);

  // True when no ramp is running and both sections are fully in, so that
  // every frame until the next UpdateParameters takes the same gains.
  bool IsSteady() const {
    return mInputGain.mRemaining <= 0 && mOutputGain.mRemaining <= 0 &&
           mClipperMix.mRemaining <= 0 && mLimiterMix.mRemaining <= 0 &&
           mClipperMix.mCurrent == 1.0 && mLimiterMix.mCurrent == 1.0;
  }

  // What ProcessFrame<false> does to two channels, for `frames` frames of a
  // steady chain, in passes over pieces of the block: the clipper and the
  // limiter's output two frames at a time, with the data-dependent choices
  // made by selects rather than branches, and only the limiter's gain
  // carried frame by frame. The same operations on the same values, so the
  // same outputs and state to the bit. Each output frame goes to
  // outputs[0][i], outputs[1][i] and then to sink(const double* frame)
  // (channel 0, channel 1). Outputs may be the inputs.
  template <typename Sink>
  void ProcessSteadyStereo(const double* const* inputs, double* const* outputs, int frames,
                           Sink&& sink);
};

// Kept in the header so that the block loop can inline it.
template <bool kReadings>
[[gnu::always_inline]] inline void
SampleChain::ProcessFrame(StageFrame& frame, const std::array<double, 2>& input, int channels) {
  // Samples are limited to the single-precision range before the input gain,
  // so no finite input can overflow through the gain.
  constexpr double kFloatMax = 3.4028234663852886e38;

  frame.fill(0.0);
  mInputGain.Advance();
  mOutputGain.Advance();
  mClipperMix.Advance();
  mLimiterMix.Advance();
  const double gi = mInputGain.mCurrent;
  const double go = mOutputGain.mCurrent;
  const double cm = mClipperMix.mCurrent;
  const double lm = mLimiterMix.mCurrent;
  const int n = std::clamp(channels, 0, 2);
  // Locals, because writes into the frame could alias these fields for the compiler.
  const double upper = mKneeUpper;
  const double lower = mKneeLower;
  const double width = mKneeWidth;
  const double threshold = mClipThreshold;
  const double lim_threshold = mLimiterThreshold;
  const double out_ceiling = mCeiling;
  const double makeup = out_ceiling / lim_threshold;

  double peak = 0.0;  // largest |post-clip| of the frame
  double ratio = 1.0; // largest clipper reduction factor of the frame

  for (int j = 0; j < n; ++j) {
    double x = input[j];
    if (!std::isfinite(x))
      x = 0.0;
    frame[j] = x;
    if (cm == 0.0) {
      // Section bypassed, gains included.
      frame[2 + j] = x;
      peak = std::max(peak, std::fabs(x));
      continue;
    }
    const double y = gi * std::clamp(x, -kFloatMax, kFloatMax);
    const double a = std::fabs(y);
    double t;
    if (a >= upper) {
      t = threshold;
    } else if (a > lower && width > 0.0) {
      // Quadratic knee in dB: slope 1 at the lower edge, 0 at the upper edge.
      const double d = 20.0 * std::log10(std::max(a / lower, 1e-12));
      t = a * std::pow(10.0, -(d * d) / (2.0 * width) / 20.0);
    } else {
      t = a;
    }
    if (a > t)
      ratio = std::max(ratio, a / t);
    double c = std::copysign(t * go, y);
    if (cm != 1.0)
      c = c * cm + (1.0 - cm) * x;
    frame[2 + j] = c;
    peak = std::max(peak, std::fabs(c));
  }

  // One gain for both channels: falls at once to bring the peak to the
  // threshold, recovers by the release step per frame. Written so that a NaN
  // anywhere can never leave the gain outside (0, 1].
  double g = 1.0;
  if (lm != 0.0) {
    const double released = mReleaseStep * mLimiterGain;
    if (released < g)
      g = released;
    if (peak > lim_threshold) {
      // A peak near the largest double would give a subnormal gain, which
      // flush-to-zero turns into 0, and no release step recovers from 0.
      double to_threshold = lim_threshold / peak;
      if (to_threshold < std::numeric_limits<double>::min())
        to_threshold = std::numeric_limits<double>::min();
      if (to_threshold < g)
        g = to_threshold;
    }
  }
  mLimiterGain = g;

  for (int j = 0; j < n; ++j) {
    const double c = frame[2 + j];
    if (lm == 0.0) {
      frame[4 + j] = c;
      continue;
    }
    double v = makeup * (c * g);
    if (v < -out_ceiling)
      v = -out_ceiling;
    else if (v > out_ceiling)
      v = out_ceiling;
    if (lm != 1.0)
      v = v * lm + c * (1.0 - lm);
    frame[4 + j] = v;
  }

  if constexpr (kReadings) {
    if (ratio > 1.0)
      frame[kClipDepth] = 20.0 * std::log10(std::max(ratio, 1e-12)) * cm;
    if (g < 1.0)
      frame[kLimitGR] = -20.0 * std::log10(std::max(g, 1e-12)) * lm;
  }
}

template <typename Sink>
[[gnu::always_inline]] inline void SampleChain::ProcessSteadyStereo(const double* const* inputs,
                                                                    double* const* outputs,
                                                                    int frames, Sink&& sink) {
  using Pair = double __attribute__((vector_size(16)));
  using Bits = int64_t __attribute__((vector_size(16)));
  constexpr double kFloatMax = 3.4028234663852886e38;
  // Pieces of the block, short enough for their scratch to live on the stack.
  constexpr int kPiece = 64;
  const Bits magnitude = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};
  const Pair zero = {0.0, 0.0};
  const Pair one = zero + 1.0;
  const Pair infinity = zero + std::numeric_limits<double>::infinity();
  const Pair smallest = zero + std::numeric_limits<double>::min();
  const Pair low = zero - kFloatMax, high = zero + kFloatMax;
  const Pair gi = zero + mInputGain.mCurrent, go = zero + mOutputGain.mCurrent;
  const Pair upper = zero + mKneeUpper, lower = zero + mKneeLower;
  const Pair threshold = zero + mClipThreshold;
  const Pair lim_threshold = zero + mLimiterThreshold;
  const Pair out_ceiling = zero + mCeiling, out_floor = zero - mCeiling;
  const Pair makeup = zero + mCeiling / mLimiterThreshold;
  const double width = mKneeWidth;
  const int64_t knee = width > 0.0 ? -1 : 0;
  const Bits knee_on = {knee, knee};
  const double release = mReleaseStep;
  double gain = mLimiterGain;

  auto load = [](const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto store = [](double* p, Pair v) { std::memcpy(p, &v, sizeof v); };
  auto abs = [&](Pair v) { return reinterpret_cast<Pair>(reinterpret_cast<Bits>(v) & magnitude); };

  // Two frames of one channel per vector. A piece of odd length pads its
  // last vector with a silent frame, whose results are never used.
  alignas(16) double signal[2][kPiece];
  alignas(16) double bound[kPiece];
  for (int start = 0; start < frames; start += kPiece) {
    const int count = std::min(kPiece, frames - start);

    // The clipper: nothing carries from frame to frame.
    for (int j = 0; j < 2; ++j) {
      const double* in = inputs[j] + start;
      for (int i = 0; i < count; i += 2) {
        Pair x = i + 1 < count ? load(in + i) : Pair{in[i], 0.0};
        // Infinities and NaNs become 0; tested with the quiet comparisons,
        // which raise no floating-point exception on a NaN.
        x = (x == x) & (abs(x) != infinity) ? x : zero;
        const Pair y = gi * (x < low ? low : (high < x ? high : x));
        const Pair a = abs(y);
        Pair t = a >= upper ? threshold : a;
        const Bits in_knee = (a < upper) & (a > lower) & knee_on;
        if (in_knee[0] | in_knee[1]) {
          for (int k = 0; k < 2; ++k) {
            if (!in_knee[k])
              continue;
            // Quadratic knee in dB: slope 1 at the lower edge, 0 at the upper edge.
            const double d = 20.0 * std::log10(std::max(a[k] / mKneeLower, 1e-12));
            t[k] = a[k] * std::pow(10.0, -(d * d) / (2.0 * width) / 20.0);
          }
        }
        store(signal[j] + i,
              reinterpret_cast<Pair>((reinterpret_cast<Bits>(t * go) & magnitude) |
                                     (reinterpret_cast<Bits>(y) & ~magnitude))); // copysign
      }
    }

    // Per frame, the least of 1 and the gain that brings its peak down to
    // the threshold when the peak is above it. The limiter's gain is then
    // the lesser of this and the released gain: the same value as taking
    // the three in turn, as none of them is a NaN.
    for (int i = 0; i < count; i += 2) {
      const Pair a0 = abs(load(signal[0] + i)), a1 = abs(load(signal[1] + i));
      const Pair peak = a0 < a1 ? a1 : a0;
      // Divided only where it is used, so that silence divides by nothing.
      Pair to_threshold = lim_threshold / (peak > lim_threshold ? peak : one);
      to_threshold = to_threshold < smallest ? smallest : to_threshold;
      store(bound + i, peak > lim_threshold && to_threshold < one ? to_threshold : one);
    }
    for (int i = 0; i < count; ++i) {
      // Fully recovered and nothing to limit: the gain stays at 1 (the
      // release step is at least 1), without waiting on the multiply.
      if (gain == 1.0 && bound[i] == 1.0 && release >= 1.0)
        continue;
      const double released = release * gain;
      gain = released < bound[i] ? released : bound[i];
      bound[i] = gain;
    }

    // The limiter's output, then the meter, frame by frame.
    for (int j = 0; j < 2; ++j) {
      double* out = outputs[j] + start;
      for (int i = 0; i < count; i += 2) {
        Pair v = makeup * (load(signal[j] + i) * load(bound + i));
        v = v < out_floor ? out_floor : (v > out_ceiling ? out_ceiling : v);
        store(signal[j] + i, v);
        out[i] = v[0];
        if (i + 1 < count)
          out[i + 1] = v[1];
      }
    }
    for (int i = 0; i < count; ++i) {
      const double frame[2] = {signal[0][i], signal[1][i]};
      sink(frame);
    }
  }
  mLimiterGain = gain;
}

} // namespace kest
