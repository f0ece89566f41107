#include "analysis/stage_capture.h"

namespace kest {

void StageCapture::Restart(uint64_t generation) noexcept {
  mLastSeenGeneration = generation;
  mRunningPosition = 0;
  mPositionInBlock = 0;
}

void StageCapture::Reset() noexcept {
  mLastSeenGeneration = 0;
  mRunningPosition = 0;
  mPositionInBlock = 0;
}

// Only the editor writes the word, so reading it first and exchanging after
// cannot lose an update. (word AND NOT 1) + 3 is odd and larger than any value
// before it; + 2 is even and larger still.
void StageCapture::EditorOpened() noexcept {
  const uint64_t word = mGenerationWord.load(std::memory_order_relaxed);
  mGenerationWord.exchange((word & ~uint64_t{1}) + 3);
}

void StageCapture::EditorClosed() noexcept {
  const uint64_t word = mGenerationWord.load(std::memory_order_relaxed);
  mGenerationWord.exchange((word & ~uint64_t{1}) + 2);
}

} // namespace kest
