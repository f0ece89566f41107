#include "true_peak_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kest_host {

namespace {

// Two stages: a long windowed sinc doubles the rate, where content close to
// the Nyquist frequency needs a long reach to be rebuilt as an ideal
// converter would; then a short one takes it the rest of the way, since
// after doubling everything lies in the lower half of the band.
constexpr int kHalfLength1 = 256, kTaps1 = 2 * kHalfLength1;
constexpr int kHalfLength2 = 8, kTaps2 = 2 * kHalfLength2;
// Kaiser betas. The first stage's reach matters more than its stop band:
// hard-clipped material carries much near the Nyquist frequency, whose ideal
// reconstruction sums sinc tails from far away, so a light window (about
// 37 dB of stop band) over 256 samples each way serves better than a heavy
// one. Its leak shows as tones just under the Nyquist frequency reading a
// few hundredths of a dB high, the side to err on. The second stage has a
// wide transition and gets about 80 dB.
constexpr double kBeta1 = 3.0, kBeta2 = 8.0;
constexpr size_t kBlockFrames = 1024;
// The ringing after the last sample runs through as one block.
static_assert(kTaps1 + kTaps2 <= kBlockFrames);

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The windowed sinc, cut off at the Nyquist frequency of its input, at u
// input samples from the point being built.
double Kernel(double u, int halfLength, double beta) {
  if (u == 0.0)
    return 1.0;
  if (u == std::round(u))
    return 0.0; // exactly, so that the samples pass through unchanged
  const double r = u / halfLength;
  if (std::fabs(r) >= 1.0)
    return 0.0;
  const double window = BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
  return std::sin(M_PI * u) / (M_PI * u) * window;
}

// The first stage: for each of frames samples (after kTaps1 - 1 of history
// in window), the sample kHalfLength1 back and the point half a sample after
// it. Eight partial sums per point, so that the dot product vectorises, and
// four points at once, so that their sums do not wait on each other; each
// point's sums are added in the same order either way. Built for AVX2 too,
// chosen where the processor has it: the same operations, wider, so the
// same result. (Chosen by a test at run time rather than by the loader,
// whose resolver would run before a sanitizer's runtime is up.)
typedef float Eight __attribute__((vector_size(32)));

// Unaligned, into a reference: a vector this wide is not returned by value
// in the build without AVX.
inline void LoadEight(Eight& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

inline float SumOfEight(const Eight& acc) {
  return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

inline __attribute__((always_inline)) void DoubleAny(const float* window, size_t frames,
                                                     const float* coefficients, float* out) {
  size_t n = 0;
  for (; n + 4 <= frames; n += 4) {
    const float* x = window + n;
    Eight acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    for (int j = 0; j < kTaps1; j += 8) {
      Eight c, x0, x1, x2, x3;
      LoadEight(c, coefficients + j);
      LoadEight(x0, x + j);
      LoadEight(x1, x + j + 1);
      LoadEight(x2, x + j + 2);
      LoadEight(x3, x + j + 3);
      acc0 += c * x0;
      acc1 += c * x1;
      acc2 += c * x2;
      acc3 += c * x3;
    }
    for (size_t k = 0; k < 4; ++k)
      out[2 * (n + k)] = x[kHalfLength1 - 1 + k];
    out[2 * n + 1] = SumOfEight(acc0);
    out[2 * n + 3] = SumOfEight(acc1);
    out[2 * n + 5] = SumOfEight(acc2);
    out[2 * n + 7] = SumOfEight(acc3);
  }
  for (; n < frames; ++n) {
    const float* x = window + n;
    Eight acc = {};
    for (int j = 0; j < kTaps1; j += 8) {
      Eight c, xj;
      LoadEight(c, coefficients + j);
      LoadEight(xj, x + j);
      acc += c * xj;
    }
    out[2 * n] = x[kHalfLength1 - 1];
    out[2 * n + 1] = SumOfEight(acc);
  }
}

__attribute__((target("avx2"))) void DoubleAvx2(const float* window, size_t frames,
                                                const float* coefficients, float* out) {
  DoubleAny(window, frames, coefficients, out);
}

void DoubleBase(const float* window, size_t frames, const float* coefficients, float* out) {
  DoubleAny(window, frames, coefficients, out);
}

void Double(const float* window, size_t frames, const float* coefficients, float* out) {
  static const auto chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? DoubleAvx2 : DoubleBase;
  }();
  chosen(window, frames, coefficients, out);
}

// The second stage: L points per input point (after kTaps2 - 1 of history
// in window), coefficients [tap][phase]; raises lanes to their magnitudes.
template <int L>
void Interpolate(const float* window, size_t frames, const float* coefficients, float* points,
                 float* lanes) {
  for (size_t n = 0; n < frames; ++n) {
    float acc[L] = {};
    const float* x = window + n;
    for (int j = 0; j < kTaps2; ++j) {
      const float s = x[j];
      const float* c = coefficients + j * L;
      for (int p = 0; p < L; ++p)
        acc[p] += c[p] * s;
    }
    float* out = points + n * L;
    for (int p = 0; p < L; ++p) {
      out[p] = acc[p];
      const float m = std::fabs(acc[p]);
      lanes[p] = lanes[p] < m ? m : lanes[p];
    }
  }
}

// Four phases (8x in all) as one vector, four input points at once so that
// their sums do not wait on each other; the same sums in the same order.
typedef float Four __attribute__((vector_size(16)));

void InterpolateFour(const float* window, size_t frames, const float* coefficients, float* points,
                     float* lanes) {
  Four top;
  std::memcpy(&top, lanes, sizeof top);
  const auto magnitude = [](Four v) { return v < 0.0f ? -v : v; };
  size_t n = 0;
  for (; n + 4 <= frames; n += 4) {
    const float* x = window + n;
    Four acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    for (int j = 0; j < kTaps2; ++j) {
      Four c;
      std::memcpy(&c, coefficients + 4 * j, sizeof c);
      acc0 += c * x[j];
      acc1 += c * x[j + 1];
      acc2 += c * x[j + 2];
      acc3 += c * x[j + 3];
    }
    float* out = points + 4 * n;
    std::memcpy(out, &acc0, sizeof acc0);
    std::memcpy(out + 4, &acc1, sizeof acc1);
    std::memcpy(out + 8, &acc2, sizeof acc2);
    std::memcpy(out + 12, &acc3, sizeof acc3);
    for (const Four m : {magnitude(acc0), magnitude(acc1), magnitude(acc2), magnitude(acc3)})
      top = top < m ? m : top;
  }
  std::memcpy(lanes, &top, sizeof top);
  Interpolate<4>(window + n, frames - n, coefficients, points + 4 * n, lanes);
}

} // namespace

int TruePeakOversampling(double sampleRate) {
  return sampleRate < 96000.0 ? 8 : sampleRate < 192000.0 ? 4 : 2;
}

TruePeakMeter::TruePeakMeter(unsigned channels, double sampleRate)
    : mChannels(channels), mFactor(TruePeakOversampling(sampleRate)),
      // Between two grid points a crest can stand at most this far above
      // the higher one (a tone at the Nyquist frequency), with some margin.
      mRefineBelow(std::cos(M_PI / (2 * mFactor)) - 0.01), mFirst(kTaps1),
      mSecond(static_cast<size_t>(kTaps2 * mFactor / 2)), mState(channels),
      mPoints(kBlockFrames * static_cast<size_t>(mFactor)) {
  // Tap j (oldest first) is taps - 1 - j points before the newest; a stage
  // builds the points from its input's sample halfLength before the newest
  // on.
  for (int j = 0; j < kTaps1; ++j)
    mFirst[static_cast<size_t>(j)] =
        static_cast<float>(Kernel(kHalfLength1 - 1 - j + 0.5, kHalfLength1, kBeta1));
  const int phases = mFactor / 2;
  for (int j = 0; j < kTaps2; ++j)
    for (int p = 0; p < phases; ++p)
      mSecond[static_cast<size_t>(j * phases + p)] = static_cast<float>(
          Kernel(kHalfLength2 - 1 - j + static_cast<double>(p) / phases, kHalfLength2, kBeta2));
  for (Channel& ch : mState) {
    ch.input.assign(kTaps1 - 1 + kBlockFrames, 0.0f);
    ch.doubled.assign(kTaps2 - 1 + 2 * kBlockFrames, 0.0f);
  }
}

void TruePeakMeter::Run(Channel& ch, size_t frames, std::vector<float>& points) const {
  float* doubled = ch.doubled.data() + kTaps2 - 1;
  Double(ch.input.data(), frames, mFirst.data(), doubled);
  float lanes[4] = {};
  switch (mFactor) {
  case 8:
    InterpolateFour(ch.doubled.data(), 2 * frames, mSecond.data(), points.data(), lanes);
    break;
  case 4:
    Interpolate<2>(ch.doubled.data(), 2 * frames, mSecond.data(), points.data(), lanes);
    break;
  default:
    Interpolate<1>(ch.doubled.data(), 2 * frames, mSecond.data(), points.data(), lanes);
    break;
  }
  const size_t count = frames * static_cast<size_t>(mFactor);
  const double gridPeak = *std::max_element(lanes, lanes + 4);
  // Only a stretch that comes near the peak so far can raise it by more than
  // its grid points do; the rest is not looked at twice.
  const double threshold = ch.peak * mRefineBelow;
  if (std::max<double>(gridPeak, std::fabs(ch.last)) >= threshold) {
    double peak = ch.peak;
    double a = ch.before, b = ch.last;
    for (size_t i = 0; i < count; ++i) {
      const double c = points[i];
      const double sign = b < 0.0 ? -1.0 : 1.0;
      const double m = sign * b;
      if (m >= threshold && m >= std::fabs(a) && m >= std::fabs(c)) {
        // The crest of the parabola through the three points.
        const double curvature = sign * (a + c) - 2.0 * m;
        if (curvature < 0.0) {
          const double slope = sign * (a - c);
          peak = std::max(peak, m - slope * slope / (8.0 * curvature));
        }
      }
      a = b;
      b = c;
    }
    ch.peak = peak;
  }
  ch.peak = std::max(ch.peak, gridPeak);
  if (count >= 2) {
    ch.before = points[count - 2];
    ch.last = points[count - 1];
  }
  // The newest points of each stage are the next block's history.
  std::copy(ch.input.begin() + static_cast<std::ptrdiff_t>(frames),
            ch.input.begin() + static_cast<std::ptrdiff_t>(frames + kTaps1 - 1), ch.input.begin());
  std::copy(ch.doubled.begin() + static_cast<std::ptrdiff_t>(2 * frames),
            ch.doubled.begin() + static_cast<std::ptrdiff_t>(2 * frames + kTaps2 - 1),
            ch.doubled.begin());
}

void TruePeakMeter::Add(const double* interleaved, size_t frames) {
  while (frames > 0) {
    const size_t block = std::min(frames, kBlockFrames);
    for (unsigned c = 0; c < mChannels; ++c) {
      Channel& ch = mState[c];
      float* to = ch.input.data() + kTaps1 - 1;
      for (size_t i = 0; i < block; ++i) {
        const double x = interleaved[i * mChannels + c];
        const double v = std::isfinite(x) ? x : 0.0;
        mSamplePeak = std::max(mSamplePeak, std::fabs(v));
        to[i] = static_cast<float>(v);
      }
      Run(ch, block, mPoints);
    }
    interleaved += block * mChannels;
    frames -= block;
  }
}

double TruePeakMeter::Peak() const {
  // The points up to kHalfLength1 samples after the last one still depend
  // on it: run a copy of each channel on into silence.
  constexpr size_t kTail = kTaps1 + kTaps2;
  double peak = mSamplePeak;
  std::vector<float> points(kTail * static_cast<size_t>(mFactor));
  for (const Channel& ch : mState) {
    Channel tail = ch;
    std::fill(tail.input.begin() + kTaps1 - 1, tail.input.end(), 0.0f);
    Run(tail, kTail, points);
    peak = std::max(peak, tail.peak);
  }
  return peak;
}

double TruePeakMeter::Dbtp() const {
  const double peak = Peak();
  return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
}

double MeasureTruePeakDbtp(const double* interleaved, size_t frames, unsigned channels,
                           double sampleRate) {
  std::vector<double> peaks(channels, 0.0);
  const auto measure = [&](unsigned c) {
    TruePeakMeter meter(1, sampleRate);
    std::vector<double> one(kBlockFrames);
    for (size_t at = 0; at < frames; at += kBlockFrames) {
      const size_t n = std::min(kBlockFrames, frames - at);
      for (size_t i = 0; i < n; ++i)
        one[i] = interleaved[(at + i) * channels + c];
      meter.Add(one.data(), n);
    }
    peaks[c] = meter.Peak();
  };
  std::vector<std::thread> others;
  for (unsigned c = 1; c < channels; ++c)
    others.emplace_back(measure, c);
  if (channels > 0)
    measure(0);
  for (std::thread& t : others)
    t.join();
  const double peak = channels > 0 ? *std::max_element(peaks.begin(), peaks.end()) : 0.0;
  return peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
}

} // namespace kest_host
