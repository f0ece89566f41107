#pragma once

// The loudness meter as it was before its block feed, its vector filter and
// its spread clearing: one frame at a time, one channel at a time, the whole
// store cleared at once. Kept as the reference that the meter must match to
// the bit.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

namespace kest::test {

// Integrated loudness (LUFS-I, BS.1770 gating) of the plug-in's output, in
// fixed memory however long it runs.
//
// K-weighting (high shelf, then high pass, transposed direct form II) feeds
// 100 ms sub-blocks; the last four make a 400 ms gating block every 100 ms.
// Blocks above the absolute gate (-70 LUFS) go into a histogram of 0.01 LU
// bins kept as a binary indexed tree: bin 1 is +800 LUFS and louder, bin
// 87,001 is -70 LUFS, so a prefix 1..k holds every block at or above the
// loudness of k and the relative gate is one prefix query.
//
// Threads and allocation:
//   construction     allocates the tree (the only allocation, ever)
//   Prepare          real-time safe; never called during a block
//   AddFrame, Clear  real-time safe, audio thread
//   read access      real-time safe
class ReferenceLoudnessMeter {
public:
  static constexpr int kTreeSize = 87002; // entry 0 unused
  static constexpr int kLastBin = kTreeSize - 1;

  struct TreeEntry {
    double powerSum;
    uint64_t blockCount;
  };

  ReferenceLoudnessMeter();
  ReferenceLoudnessMeter(const ReferenceLoudnessMeter&) = delete;
  ReferenceLoudnessMeter& operator=(const ReferenceLoudnessMeter&) = delete;

  // Makes the K-weighting for `sample_rate`. At the stored rate it does
  // nothing; at a new one it carries the measured time, restarts filters and
  // sub-blocks and keeps the measurement.
  void Prepare(double sample_rate) noexcept;

  // One frame: samples[0 .. channel_count - 1], channel_count 0, 1 or 2
  // (more are not read).
  inline void AddFrame(const double* samples, int channel_count) noexcept;

  // Starts a new measurement; coefficients, rate and sub-block length stay.
  void Clear() noexcept;

  double IntegratedLoudness() const noexcept { return mIntegratedLoudness; } // -inf: none yet
  uint64_t TotalFrameCount() const noexcept { return mTotalFrameCount; }     // at this rate
  double SampleRate() const noexcept { return mSampleRate; }                 // 0 before Prepare
  double CarriedSeconds() const noexcept { return mCarriedSeconds; }         // from earlier rates

  // The bin of a block loudness (LUFS); defined for every input, NaN and
  // infinities included.
  static int BinOf(double lufs) noexcept;

private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };

  void FloorStates() noexcept;
  void EndSubBlock() noexcept;
  void AddGatingBlock(double power) noexcept;

  Biquad mShelf{1.0, 0.0, 0.0, 0.0, 0.0};
  Biquad mHighPass{1.0, 0.0, 0.0, 0.0, 0.0};
  double mState[2][2][2] = {}; // [shelf, high pass][channel][z1, z2]
  std::unique_ptr<TreeEntry[]> mTree;
  double mGatedPowerSum = 0.0;
  uint64_t mGatedBlockCount = 0;
  double mIntegratedLoudness = -INFINITY;
  double mSampleRate = 0.0;
  double mCarriedSeconds = 0.0;
  double mSubBlockEnergy = 0.0;
  uint64_t mTotalFrameCount = 0;
  int32_t mSubBlockFill = 0;
  int32_t mSubBlockLength = 0; // at least 1 once prepared
  int32_t mRingPosition = 0;
  int32_t mRingFill = 0;
  double mRing[4] = {};
};

inline void ReferenceLoudnessMeter::AddFrame(const double* samples, int channel_count) noexcept {
  const Biquad s = mShelf;
  const Biquad h = mHighPass;
  double energy = mSubBlockEnergy;
  const int n = channel_count < 2 ? channel_count : 2; // the states hold two channels
  for (int j = 0; j < n; ++j) {
    double* st = mState[0][j];
    double* ht = mState[1][j];
    const double x = samples[j];
    const double y = s.b0 * x + st[0];
    st[0] = s.b1 * x - s.a1 * y + st[1];
    st[1] = s.b2 * x - s.a2 * y;
    const double w = h.b0 * y + ht[0];
    ht[0] = h.b1 * y - h.a1 * w + ht[1];
    ht[1] = h.b2 * y - h.a2 * w;
    energy += w * w;
  }
  mSubBlockEnergy = energy;
  ++mTotalFrameCount;
  if (++mSubBlockFill < mSubBlockLength) {
    if ((mSubBlockFill & 63) == 0)
      FloorStates();
    return;
  }
  EndSubBlock();
}

namespace reference_detail {

// K-weighting of BS.1770 as analog prototypes, made for the actual rate.
constexpr double kShelfFrequency = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassFrequency = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// Filter states this small cannot lift a block anywhere near the absolute
// gate (power 1e-7), but left alone after digital silence they decay into
// subnormals and can stay there, and every frame then costs several times
// more. Checked every 64 frames: too few for a state above the floor to
// decay below the normal range in between.
constexpr double kStateFloor = 1e-100;

} // namespace reference_detail

using namespace reference_detail;

inline ReferenceLoudnessMeter::ReferenceLoudnessMeter() : mTree(new TreeEntry[kTreeSize]()) {}

inline int ReferenceLoudnessMeter::BinOf(double lufs) noexcept {
  // Clamped before rounding, so infinities and NaN land in the end bins.
  const double steps = (lufs + 70.0) * 100.0;
  long offset = 0;
  if (steps > 87000.0)
    offset = 87000;
  else if (steps > 0.0)
    offset = std::lround(steps);
  return kLastBin - static_cast<int>(offset);
}

inline void ReferenceLoudnessMeter::Prepare(double sample_rate) noexcept {
  if (sample_rate == mSampleRate)
    return;
  mCarriedSeconds += mSampleRate > 0.0 ? static_cast<double>(mTotalFrameCount) / mSampleRate : 0.0;
  mSampleRate = sample_rate;
  mTotalFrameCount = 0;

  // At least one frame; the upper clamp only keeps absurd rates defined.
  const double frames = sample_rate * 0.1;
  if (!(frames >= 1.0))
    mSubBlockLength = 1;
  else if (frames > 1e9)
    mSubBlockLength = 1000000000;
  else
    mSubBlockLength = static_cast<int32_t>(std::lround(frames));

  mSubBlockEnergy = 0.0;
  mSubBlockFill = 0;
  mRingPosition = 0;
  mRingFill = 0;
  std::fill(std::begin(mRing), std::end(mRing), 0.0);
  std::fill(&mState[0][0][0], &mState[0][0][0] + 8, 0.0);

  const double pi = std::acos(-1.0);
  {
    const double K = std::tan(pi * kShelfFrequency / sample_rate);
    const double Vh = std::pow(10.0, 0.19999219269866736);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double Q = kShelfQ;
    const double a0 = 1.0 + K / Q + K * K;
    mShelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
    mShelf.b1 = 2.0 * (K * K - Vh) / a0;
    mShelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
    mShelf.a1 = 2.0 * (K * K - 1.0) / a0;
    mShelf.a2 = (1.0 - K / Q + K * K) / a0;
  }
  {
    const double K = std::tan(pi * kHighPassFrequency / sample_rate);
    const double Q = kHighPassQ;
    const double a0 = 1.0 + K / Q + K * K;
    mHighPass.b0 = 1.0;
    mHighPass.b1 = -2.0;
    mHighPass.b2 = 1.0;
    mHighPass.a1 = 2.0 * (K * K - 1.0) / a0;
    mHighPass.a2 = (1.0 - K / Q + K * K) / a0;
  }
}

inline void ReferenceLoudnessMeter::Clear() noexcept {
  std::fill(&mState[0][0][0], &mState[0][0][0] + 8, 0.0);
  std::fill(mTree.get(), mTree.get() + kTreeSize, TreeEntry{0.0, 0});
  mGatedPowerSum = 0.0;
  mGatedBlockCount = 0;
  mSubBlockEnergy = 0.0;
  mSubBlockFill = 0;
  mRingPosition = 0;
  mRingFill = 0;
  std::fill(std::begin(mRing), std::end(mRing), 0.0);
  mTotalFrameCount = 0;
  mCarriedSeconds = 0.0;
  mIntegratedLoudness = -INFINITY;
}

inline void ReferenceLoudnessMeter::FloorStates() noexcept {
  // Infinite or NaN states would never recover; such a sub-block is not
  // measured anyway, so the filters restart from rest.
  double* v = &mState[0][0][0];
  for (int i = 0; i < 8; ++i) {
    const double a = std::fabs(v[i]);
    if (!(a >= kStateFloor && a <= DBL_MAX))
      v[i] = 0.0;
  }
}

inline void ReferenceLoudnessMeter::EndSubBlock() noexcept {
  FloorStates();
  mRing[mRingPosition] = mSubBlockEnergy / mSubBlockLength;
  mRingPosition = (mRingPosition + 1) % 4;
  mRingFill = std::min(mRingFill + 1, 4);
  if (mRingFill == 4)
    AddGatingBlock((mRing[0] + mRing[1] + mRing[2] + mRing[3]) * 0.25);
  mSubBlockEnergy = 0.0;
  mSubBlockFill = 0;
}

inline void ReferenceLoudnessMeter::AddGatingBlock(double p) noexcept {
  if (!(p > 0.0) || !std::isfinite(p))
    return;
  const double block_loudness = 10.0 * std::log10(p) - 0.691;
  if (block_loudness < -70.0)
    return;

  mGatedBlockCount += 1;
  mGatedPowerSum += p;
  for (int i = BinOf(block_loudness); i <= kLastBin; i += i & -i) {
    mTree[i].powerSum += p;
    mTree[i].blockCount += 1;
  }

  const double gamma =
      10.0 * std::log10(mGatedPowerSum / static_cast<double>(mGatedBlockCount)) - 10.691;
  const double g = std::max(gamma, -70.0);
  double S = 0.0;
  uint64_t N = 0;
  for (int k = BinOf(g); k > 0; k -= k & -k) {
    S += mTree[k].powerSum;
    N += mTree[k].blockCount;
  }
  // N is at least 1 (the loudest block is above the relative gate) unless
  // the gated sum overflowed to infinity; then keep the last value.
  if (N > 0)
    mIntegratedLoudness = 10.0 * std::log10(S / static_cast<double>(N)) - 0.691;
}

} // namespace kest::test
