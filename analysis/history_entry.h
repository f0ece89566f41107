#pragma once

#include <cstdint>

namespace kest {

// Summary of one bucket of frames (1/120 s) in the editor's history.
// Plain data; nothing here allocates.
struct HistoryEntry {
  float inputPeak = 0.0f;         // largest |input| over the processed channels
  float postClipPeak = 0.0f;      // largest |post-clip|
  float outputPeak = 0.0f;        // largest |output|
  float clipDepth = 0.0f;         // dB
  float limiterReduction = 0.0f;  // dB
  uint64_t endPosition = 0;       // running frame position just after the bucket's last frame
  uint64_t clipDepthPosition = 0; // 0 when no frame clipped
  uint64_t limiterReductionPosition = 0; // 0 when no frame was limited
};

} // namespace kest
