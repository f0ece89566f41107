#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/capture_block.h"
#include "analysis/history_entry.h"

namespace kest {

// What the editor keeps of the captured stream: six seconds of peaks and
// reductions in 1/120 s buckets, and a ring of the latest raw stage samples
// for the spectra. Editor thread only; nothing is shared with the audio thread.
//
// Allocation: ProcessBlock() may resize the sample ring, and only when the
// stream restarts (first block after a reset, a gap, a new rate, channel count
// or generation). SnapshotOf() may allocate to copy the ring. Reset(),
// RecentPeaks() and RecentReduction() never allocate.
struct AnalysisState {
  static constexpr int kHistoryLength = 720; // six seconds of buckets
  static constexpr double kBucketsPerSecond = 120.0;
  static constexpr double kPeakSearchSeconds = 0.12;
  static constexpr uint32_t kRingExtraFrames = 4352; // 4096-frame window + a margin
  static constexpr double kRecentSeconds = 0.25;

  std::array<HistoryEntry, kHistoryLength> mHistory{};
  std::vector<CaptureRecord> mSampleRing; // frame at position p sits at p mod size
  double mSampleRate = 0.0;               // 0 after a reset
  int32_t mChannelCount = 0;
  int32_t mHistoryFill = 0;
  int32_t mHistoryWriteIndex = 0;
  int32_t mValidSamples = 0;
  int32_t mBucketFill = 0;
  uint64_t mRestartCount = 0;
  uint64_t mNextPosition = 0;
  uint64_t mLastClipSectionChange = 0;
  uint64_t mLastOutputChange = 0;
  uint64_t mCaptureGeneration = 0;
  HistoryEntry mCurrentBucket{};

  // Folds one drained block in, restarting the stream first when the block
  // does not continue it.
  void ProcessBlock(const CaptureBlock& block);

  // Forgets the stream; the next block restarts it.
  void Reset();

  // This state becomes a full copy of `live` (history, ring and scalars).
  void SnapshotOf(const AnalysisState& live);

  // Largest |sample| of input, post-clip and output over the last quarter second.
  std::array<float, 3> RecentPeaks() const;

  // Largest clip depth (which = 0) or limiter reduction (which = 1) over the
  // last quarter second, in dB.
  float RecentReduction(int which) const;

  // Calls fn with each finished history entry that ended within the last
  // quarter second, newest first.
  template <typename Fn> void ForEachRecentEntry(Fn&& fn) const {
    const double limit = kRecentSeconds * mSampleRate;
    for (int32_t k = 0; k < mHistoryFill; ++k) {
      const HistoryEntry& e =
          mHistory[(mHistoryWriteIndex - 1 - k + kHistoryLength) % kHistoryLength];
      if (static_cast<double>(mNextPosition - e.endPosition) > limit)
        break;
      fn(e);
    }
  }

  // Frames per bucket: max(1, round(rate / 120)).
  static int32_t BucketLength(double rate);

  // Records in the sample ring: ceil(rate * 0.12) + 4352.
  static uint32_t RingSize(double rate);

private:
  void Restart(const CaptureBlock& block);
};

} // namespace kest
