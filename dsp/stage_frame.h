#pragma once

#include <array>

namespace kest {

// One frame on its way through the chain, filled by the frame step:
//   0, 1  input of channel 0 and 1 (infinities and NaNs replaced by 0)
//   2, 3  post-clip (clipper section output)
//   4, 5  output (limiter section output, what the host receives)
//   6     clip depth in dB (>= 0), scaled by the clipper mix
//   7     limit GR in dB (>= 0), scaled by the limiter mix
// Elements of channels at or beyond the frame's channel count are 0.
using StageFrame = std::array<double, 8>;

enum StageFrameElement : int {
  kInput0 = 0,
  kInput1 = 1,
  kPostClip0 = 2,
  kPostClip1 = 3,
  kOutput0 = 4,
  kOutput1 = 5,
  kClipDepth = 6,
  kLimitGR = 7,
};

} // namespace kest
