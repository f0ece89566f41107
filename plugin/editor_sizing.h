#pragma once

#include <cstdint>

namespace kest {

// The editor scales uniformly between these factors of its design size.
inline constexpr float kMinEditorScale = 0.65f;
inline constexpr float kMaxEditorScale = 1.5f;

// The draw scale that fits a window of width x height pixels at the given
// screen scale, kept within [0.65, 1.5]. Single precision throughout, as
// hosts see the resulting sizes.
float FitEditorScale(float screenScale, uint32_t width, uint32_t height);

// Replaces width and height by the nearest size the editor can take.
void AdjustEditorSize(float screenScale, uint32_t& width, uint32_t& height);

} // namespace kest
