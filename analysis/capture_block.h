#pragma once

#include <cstdint>

namespace kest {

// One frame as it crosses from the audio thread to the editor.
struct CaptureRecord {
  float input[2];
  float post_clip[2];
  float output[2];
  float clip_depth; // dB, >= 0
  float limit_gr;   // dB, >= 0
  uint8_t change_flags; // stage change mask on a processed block's first frame
};

inline constexpr uint32_t kCaptureBlockFrames = 128;
inline constexpr uint32_t kCaptureRingBlocks = 256;

// 128 records, then the header that tells where they belong.
struct CaptureBlock {
  CaptureRecord records[kCaptureBlockFrames];
  uint64_t start_position; // running frame position of records[0]
  uint64_t generation;     // capture generation the block was written under
  double sample_rate;      // Hz, as passed with the first frame
  uint32_t channel_count;  // 0, 1 or 2
};

} // namespace kest
