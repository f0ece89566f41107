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

  std::array<HistoryEntry, kHistoryLength> history{};
  std::vector<CaptureRecord> sample_ring; // frame at position p sits at p mod size
  double sample_rate = 0.0;               // 0 after a reset
  int32_t channel_count = 0;
  int32_t history_fill = 0;
  int32_t history_write_index = 0;
  int32_t valid_samples = 0;
  int32_t bucket_fill = 0;
  uint64_t restart_count = 0;
  uint64_t next_position = 0;
  uint64_t last_clip_section_change = 0;
  uint64_t last_output_change = 0;
  uint64_t capture_generation = 0;
  HistoryEntry current_bucket{};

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
    const double limit = kRecentSeconds * sample_rate;
    for (int32_t k = 0; k < history_fill; ++k) {
      const HistoryEntry& e =
          history[(history_write_index - 1 - k + kHistoryLength) % kHistoryLength];
      if (static_cast<double>(next_position - e.end_position) > limit)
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
