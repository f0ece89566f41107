#include "analysis/analysis_state.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// A host never sends rates like these, but the header is data from another
// thread: a NaN, infinite or absurd rate must not size the ring or the buckets
// into undefined conversions. Ten megahertz is far above any real rate.
double sane_rate(double rate) {
  if (!(rate > 0.0)) // also NaN
    return 0.0;
  return std::min(rate, 1.0e7);
}

} // namespace

int32_t AnalysisState::BucketLength(double rate) {
  const double frames = std::round(sane_rate(rate) / kBucketsPerSecond);
  return std::max(int32_t{1}, static_cast<int32_t>(frames));
}

uint32_t AnalysisState::RingSize(double rate) {
  return static_cast<uint32_t>(std::ceil(sane_rate(rate) * kPeakSearchSeconds)) + kRingExtraFrames;
}

void AnalysisState::Restart(const CaptureBlock& block) {
  restart_count += 1;
  valid_samples = 0;
  bucket_fill = 0;
  history_fill = 0;
  history_write_index = 0;
  current_bucket = HistoryEntry{};
  sample_rate = block.sample_rate;
  channel_count = static_cast<int32_t>(block.channel_count);
  capture_generation = block.generation;
  next_position = block.start_position;
  // The only allocation here, and only when the ring must grow.
  sample_ring.resize(RingSize(sample_rate), CaptureRecord{});
  last_clip_section_change = next_position;
  last_output_change = next_position;
}

void AnalysisState::ProcessBlock(const CaptureBlock& block) {
  // `!=` on a NaN rate is true, so a NaN always restarts. An empty ring (a
  // state that never restarted) restarts too, whatever the header says.
  if (block.sample_rate != sample_rate || block.start_position != next_position ||
      static_cast<int32_t>(block.channel_count) != channel_count ||
      block.generation != capture_generation || sample_ring.empty())
    Restart(block);

  const int32_t length = BucketLength(sample_rate);
  const uint64_t size = sample_ring.size();
  // Records hold two channels; a larger count in the header must not read past them.
  const int32_t channels = std::clamp(channel_count, 0, 2);

  // Work on locals, write back once.
  HistoryEntry bucket = current_bucket;
  uint64_t p = next_position;
  int32_t fill = bucket_fill;

  for (const CaptureRecord& r : block.records) {
    sample_ring[p % size] = r;
    if (r.change_flags & 1u)
      last_clip_section_change = p;
    // Strict comparisons: a NaN never wins and an equal later value keeps the
    // earlier position.
    if (r.clip_depth > bucket.clip_depth) {
      bucket.clip_depth = r.clip_depth;
      bucket.clip_depth_position = p;
    }
    if (r.change_flags & 2u)
      last_output_change = p;
    if (r.limit_gr > bucket.limiter_reduction) {
      bucket.limiter_reduction = r.limit_gr;
      bucket.limiter_reduction_position = p;
    }
    for (int32_t j = 0; j < channels; ++j) {
      const float in = std::fabs(r.input[j]);
      const float pc = std::fabs(r.post_clip[j]);
      const float out = std::fabs(r.output[j]);
      if (in > bucket.input_peak)
        bucket.input_peak = in;
      if (pc > bucket.post_clip_peak)
        bucket.post_clip_peak = pc;
      if (out > bucket.output_peak)
        bucket.output_peak = out;
    }
    p += 1;
    fill += 1;
    if (fill == length) {
      bucket.end_position = p;
      history[history_write_index] = bucket;
      history_write_index = (history_write_index + 1) % kHistoryLength;
      history_fill = std::min(history_fill + 1, kHistoryLength);
      bucket = HistoryEntry{};
      fill = 0;
    }
  }

  current_bucket = bucket;
  next_position = p;
  bucket_fill = fill;
  valid_samples = static_cast<int32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(valid_samples) + kCaptureBlockFrames, size));
}

void AnalysisState::Reset() {
  restart_count += 1;
  sample_rate = 0.0;
  valid_samples = 0;
  bucket_fill = 0;
  history_fill = 0;
  history_write_index = 0;
  current_bucket = HistoryEntry{};
}

void AnalysisState::SnapshotOf(const AnalysisState& live) {
  if (this != &live)
    *this = live;
}

std::array<float, 3> AnalysisState::RecentPeaks() const {
  std::array<float, 3> peaks{current_bucket.input_peak, current_bucket.post_clip_peak,
                             current_bucket.output_peak};
  ForEachRecentEntry([&peaks](const HistoryEntry& e) {
    if (e.input_peak > peaks[0])
      peaks[0] = e.input_peak;
    if (e.post_clip_peak > peaks[1])
      peaks[1] = e.post_clip_peak;
    if (e.output_peak > peaks[2])
      peaks[2] = e.output_peak;
  });
  return peaks;
}

float AnalysisState::RecentReduction(int which) const {
  const auto value = [which](const HistoryEntry& e) {
    return which == 0 ? e.clip_depth : e.limiter_reduction;
  };
  float result = value(current_bucket);
  ForEachRecentEntry([&](const HistoryEntry& e) {
    if (value(e) > result)
      result = value(e);
  });
  return result;
}

} // namespace kest
