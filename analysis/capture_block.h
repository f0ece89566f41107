#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace kest {

// One frame as it crosses from the audio thread to the editor.
struct CaptureRecord {
  float input[2];
  float postClip[2];
  float output[2];
  float clipDepth;     // dB, >= 0
  float limitGr;       // dB, >= 0
  uint8_t changeFlags; // stage change mask on a processed block's first frame
};

inline constexpr uint32_t kCaptureBlockFrames = 128;
inline constexpr uint32_t kCaptureRingBlocks = 256;

// Sample values are clamped to the largest finite float before conversion, so
// an infinity stays a (huge) number of the right sign and a NaN stays NaN.
inline constexpr double kCaptureSampleLimit = 3.4028234663852886e38;

// 128 records, then the header that tells where they belong.
struct CaptureBlock {
  CaptureRecord records[kCaptureBlockFrames];
  uint64_t startPosition; // running frame position of records[0]
  uint64_t generation;    // capture generation the block was written under
  double sampleRate;      // Hz, as passed with the first frame
  uint32_t channelCount;  // 0, 1 or 2
};

// The two sides copy these with plain stores and loads; keep them plain data.
static_assert(std::is_trivially_copyable_v<CaptureRecord> &&
              std::is_standard_layout_v<CaptureRecord>);
static_assert(std::is_trivially_copyable_v<CaptureBlock> &&
              std::is_standard_layout_v<CaptureBlock>);
static_assert(std::numeric_limits<float>::is_iec559 &&
              kCaptureSampleLimit == double(std::numeric_limits<float>::max()));

// Field order is the exchange format.
static_assert(offsetof(CaptureRecord, input) == 0);
static_assert(offsetof(CaptureRecord, postClip) == 2 * sizeof(float));
static_assert(offsetof(CaptureRecord, output) == 4 * sizeof(float));
static_assert(offsetof(CaptureRecord, clipDepth) == 6 * sizeof(float));
static_assert(offsetof(CaptureRecord, limitGr) == 7 * sizeof(float));
static_assert(offsetof(CaptureRecord, changeFlags) == 8 * sizeof(float));
static_assert(sizeof(CaptureRecord) == 36);
static_assert(offsetof(CaptureBlock, startPosition) == sizeof(CaptureRecord) * kCaptureBlockFrames);
static_assert(offsetof(CaptureBlock, generation) > offsetof(CaptureBlock, startPosition));
static_assert(offsetof(CaptureBlock, sampleRate) > offsetof(CaptureBlock, generation));
static_assert(offsetof(CaptureBlock, channelCount) > offsetof(CaptureBlock, sampleRate));

// The ring is indexed by a free-running 32-bit sequence: slot = sequence mod
// ring size stays continuous across the counter's wrap only for a power of two.
static_assert(kCaptureRingBlocks > 0 && (kCaptureRingBlocks & (kCaptureRingBlocks - 1)) == 0);
static_assert(kCaptureRingBlocks <= (uint32_t{1} << 31));
static_assert(kCaptureBlockFrames > 0);

} // namespace kest
