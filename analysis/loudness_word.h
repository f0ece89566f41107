#pragma once

#include <cmath>
#include <cstdint>

namespace kest {

// The published loudness word: what the audio thread hands the editor after
// every metered block, in one 64-bit atomic.
//   bits 63..32  measured seconds, truncated (upper bits of the count are lost)
//   bits 31..0   loudness code: 0 = nothing to show, else lround(LUFS * 10) + 10000
// Both helpers are pure and real-time safe.

inline constexpr uint32_t kLoudnessCodeNone = 0;
inline constexpr int32_t kLoudnessCodeOffset = 10000;

// Packs the meter's integrated loudness (LUFS, -inf while nothing is measured),
// the frames measured at the current rate, that rate (Hz) and the seconds
// carried from earlier rates.
inline uint64_t PackLoudnessWord(double integrated_lufs, uint64_t total_frame_count,
                                 double sample_rate, double carried_seconds) noexcept {
  double seconds = sample_rate > 0.0 ? static_cast<double>(total_frame_count) / sample_rate : 0.0;
  seconds += carried_seconds;
  // Truncation toward zero; the guards only keep the conversion defined for
  // values no real measurement reaches.
  uint64_t whole_seconds = 0;
  if (seconds >= 18446744073709551616.0)
    whole_seconds = UINT64_MAX;
  else if (seconds > 0.0)
    whole_seconds = static_cast<uint64_t>(seconds);

  uint32_t code = kLoudnessCodeNone;
  if (std::isfinite(integrated_lufs))
    code = static_cast<uint32_t>(std::lround(integrated_lufs * 10.0) + kLoudnessCodeOffset);

  return (whole_seconds << 32) | code;
}

struct LoudnessReading {
  uint32_t mSeconds = 0;
  uint32_t mCode = kLoudnessCodeNone;

  bool HasValue() const noexcept { return mCode != kLoudnessCodeNone; }
  // LUFS, to 0.1 LU; meaningful only when HasValue().
  double Lufs() const noexcept {
    return static_cast<double>(int64_t{static_cast<int32_t>(mCode)} - kLoudnessCodeOffset) / 10.0;
  }
};

inline LoudnessReading UnpackLoudnessWord(uint64_t word) noexcept {
  return {static_cast<uint32_t>(word >> 32), static_cast<uint32_t>(word & 0xFFFFFFFFu)};
}

} // namespace kest
