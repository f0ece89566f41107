#include "analysis/loudness_meter.h"

#include <algorithm>
#include <cfloat>

namespace kest {

namespace {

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

} // namespace

LoudnessMeter::LoudnessMeter() : mTree(new TreeEntry[kTreeSize]()) {}

int LoudnessMeter::BinOf(double lufs) noexcept {
  // Clamped before rounding, so infinities and NaN land in the end bins.
  const double steps = (lufs + 70.0) * 100.0;
  long offset = 0;
  if (steps > 87000.0)
    offset = 87000;
  else if (steps > 0.0)
    offset = std::lround(steps);
  return kLastBin - static_cast<int>(offset);
}

void LoudnessMeter::Prepare(double sample_rate) noexcept {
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

void LoudnessMeter::Clear() noexcept {
  BeginClear();
  ClearEntriesUpTo(kTreeSize);
}

void LoudnessMeter::BeginClear() noexcept {
  mClearedEntries = 0;
  mFramesSinceClear = 0;
  std::fill(&mState[0][0][0], &mState[0][0][0] + 8, 0.0);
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

void LoudnessMeter::ClearSomeEntries(int frames) noexcept {
  // Nothing reads or writes the store before the end of the fourth
  // sub-block after the clear, so its share of the store grows with the
  // frames towards that point; the floor keeps a clear moving while
  // nothing is fed.
  constexpr int kLeastEntries = 256;
  mFramesSinceClear += frames > 0 ? frames : 0;
  const int64_t horizon = 4 * static_cast<int64_t>(std::max(mSubBlockLength, 1));
  int64_t end = kTreeSize;
  if (mFramesSinceClear < horizon)
    end = (static_cast<int64_t>(kTreeSize) * mFramesSinceClear + horizon - 1) / horizon;
  end = std::max<int64_t>(end, mClearedEntries + kLeastEntries);
  ClearEntriesUpTo(static_cast<int>(std::min<int64_t>(end, kTreeSize)));
}

void LoudnessMeter::ClearEntriesUpTo(int end) noexcept {
  if (end > mClearedEntries)
    std::fill(mTree.get() + mClearedEntries, mTree.get() + end, TreeEntry{0.0, 0});
  mClearedEntries = std::max(mClearedEntries, end);
}

void LoudnessMeter::FloorStates() noexcept {
  // Infinite or NaN states would never recover; such a sub-block is not
  // measured anyway, so the filters restart from rest.
  double* v = &mState[0][0][0];
  for (int i = 0; i < 8; ++i) {
    const double a = std::fabs(v[i]);
    if (!(a >= kStateFloor && a <= DBL_MAX))
      v[i] = 0.0;
  }
}

void LoudnessMeter::EndSubBlock() noexcept {
  FloorStates();
  mRing[mRingPosition] = mSubBlockEnergy / mSubBlockLength;
  mRingPosition = (mRingPosition + 1) % 4;
  mRingFill = std::min(mRingFill + 1, 4);
  if (mRingFill == 4)
    AddGatingBlock((mRing[0] + mRing[1] + mRing[2] + mRing[3]) * 0.25);
  mSubBlockEnergy = 0.0;
  mSubBlockFill = 0;
}

void LoudnessMeter::AddGatingBlock(double p) noexcept {
  if (!(p > 0.0) || !std::isfinite(p))
    return;
  const double block_loudness = 10.0 * std::log10(p) - 0.691;
  if (block_loudness < -70.0)
    return;

  ClearEntriesUpTo(kTreeSize); // a clear that the feeding outran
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

} // namespace kest
