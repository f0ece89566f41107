#pragma once

#include <cstdint>

namespace kest {

// Summary of one bucket of frames (1/120 s) in the editor's history.
// Plain data; nothing here allocates.
struct HistoryEntry {
  float input_peak = 0.0f;          // largest |input| over the processed channels
  float post_clip_peak = 0.0f;      // largest |post-clip|
  float output_peak = 0.0f;         // largest |output|
  float clip_depth = 0.0f;          // dB
  float limiter_reduction = 0.0f;   // dB
  uint64_t end_position = 0;        // running frame position just after the bucket's last frame
  uint64_t clip_depth_position = 0; // 0 when no frame clipped
  uint64_t limiter_reduction_position = 0; // 0 when no frame was limited
};

} // namespace kest
