#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kest {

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
class LoudnessMeter {
public:
  static constexpr int kTreeSize = 87002; // entry 0 unused
  static constexpr int kLastBin = kTreeSize - 1;

  struct TreeEntry {
    double powerSum;
    uint64_t blockCount;
  };

  LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Makes the K-weighting for `sample_rate`. At the stored rate it does
  // nothing; at a new one it carries the measured time, restarts filters and
  // sub-blocks and keeps the measurement.
  void Prepare(double sample_rate) noexcept;

  // One frame: samples[0 .. channel_count - 1], channel_count 0, 1 or 2
  // (more are not read).
  inline void AddFrame(const double* samples, int channel_count) noexcept;

  // Starts a new measurement; coefficients, rate and sub-block length stay.
  // Forgets the whole store at once (about 1.4 MB of writes).
  void Clear() noexcept;

  // The same as Clear as far as any reading can tell, with the store
  // forgotten in pieces: BeginClear empties everything else, and
  // ContinueClear, called once per block with the block's frame count,
  // clears a share of the store large enough that it is empty before the
  // first gating block can reach it (four sub-blocks of frames). Should the
  // feeding outrun the clearing anyway, the first gating block finishes it.
  void BeginClear() noexcept;
  void ContinueClear(int frames) noexcept {
    if (mClearedEntries < kTreeSize)
      ClearSomeEntries(frames);
  }
  bool Clearing() const noexcept { return mClearedEntries < kTreeSize; }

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

public:
  // Feeds frames one after another, as AddFrame does, with the filter states
  // and counters held in locals in between, so that a loop over a block
  // keeps them in registers. They return to the meter at every sub-block end,
  // every state floor and when the feed ends; nothing else may touch the
  // meter while a feed is alive.
  class Feed {
  public:
    explicit Feed(LoudnessMeter& meter) noexcept
        : mMeter(meter), mS(meter.mShelf), mH(meter.mHighPass) {
      Load();
    }
    ~Feed() { Store(); }
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    [[gnu::always_inline]] void Add(const double* samples, int channel_count) noexcept {
      if (channel_count >= 2) {
        // Both channels at once, element by element: the same operations in
        // the same order as one channel at a time, so the same results to
        // the bit.
        Pair x;
        std::memcpy(&x, samples, sizeof x);
        const Pair y = mS.b0 * x + mS1;
        mS1 = mS.b1 * x - mS.a1 * y + mS2;
        mS2 = mS.b2 * x - mS.a2 * y;
        const Pair w = mH.b0 * y + mT1;
        mT1 = mH.b1 * y - mH.a1 * w + mT2;
        mT2 = mH.b2 * y - mH.a2 * w;
        const Pair squares = w * w;
        mEnergy += squares[0];
        mEnergy += squares[1];
      } else if (channel_count == 1) {
        const double x = samples[0];
        const double y = mS.b0 * x + mS1[0];
        mS1[0] = mS.b1 * x - mS.a1 * y + mS2[0];
        mS2[0] = mS.b2 * x - mS.a2 * y;
        const double w = mH.b0 * y + mT1[0];
        mT1[0] = mH.b1 * y - mH.a1 * w + mT2[0];
        mT2[0] = mH.b2 * y - mH.a2 * w;
        mEnergy += w * w;
      }
      ++mFrames;
      if (++mFill < mLength) {
        if ((mFill & 63) == 0) {
          Store();
          mMeter.FloorStates();
          Load();
        }
        return;
      }
      Store();
      mMeter.EndSubBlock();
      Load();
    }

  private:
    using Pair = double __attribute__((vector_size(16)));

    void Load() noexcept {
      std::memcpy(&mS1, mMeter.mState[0][0], sizeof mS1);
      std::memcpy(&mS2, mMeter.mState[0][1], sizeof mS2);
      std::memcpy(&mT1, mMeter.mState[1][0], sizeof mT1);
      std::memcpy(&mT2, mMeter.mState[1][1], sizeof mT2);
      mEnergy = mMeter.mSubBlockEnergy;
      mFrames = mMeter.mTotalFrameCount;
      mFill = mMeter.mSubBlockFill;
      mLength = mMeter.mSubBlockLength;
    }
    void Store() noexcept {
      std::memcpy(mMeter.mState[0][0], &mS1, sizeof mS1);
      std::memcpy(mMeter.mState[0][1], &mS2, sizeof mS2);
      std::memcpy(mMeter.mState[1][0], &mT1, sizeof mT1);
      std::memcpy(mMeter.mState[1][1], &mT2, sizeof mT2);
      mMeter.mSubBlockEnergy = mEnergy;
      mMeter.mTotalFrameCount = mFrames;
      mMeter.mSubBlockFill = mFill;
    }

    LoudnessMeter& mMeter;
    const Biquad mS, mH;
    Pair mS1, mS2, mT1, mT2; // channel 0 and 1 of each state
    double mEnergy;
    uint64_t mFrames;
    int32_t mFill, mLength;
  };

private:
  void ClearSomeEntries(int frames) noexcept;
  void ClearEntriesUpTo(int end) noexcept;
  void FloorStates() noexcept;
  void EndSubBlock() noexcept;
  void AddGatingBlock(double power) noexcept;

  Biquad mShelf{1.0, 0.0, 0.0, 0.0, 0.0};
  Biquad mHighPass{1.0, 0.0, 0.0, 0.0, 0.0};
  // [shelf, high pass][z1, z2][channel]: the two channels side by side, so
  // that one vector operation filters both.
  alignas(16) double mState[2][2][2] = {};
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
  int32_t mClearedEntries = kTreeSize; // entries 0 .. this - 1 are clear
  int64_t mFramesSinceClear = 0;       // frames offered since BeginClear
};

inline void LoudnessMeter::AddFrame(const double* samples, int channel_count) noexcept {
  Feed(*this).Add(samples, channel_count);
}

} // namespace kest
