#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>

#include "analysis/capture_block.h"
#include "dsp/stage_frame.h"

namespace kest {

// Carries every processed frame's stage signals from the audio thread to the
// editor: frames are packed into CaptureRecords, 128 to a CaptureBlock, and
// finished blocks are published through a single-producer, single-consumer
// ring of 256 blocks.
//
// Producer (audio thread): SyncGeneration or Restart once per block, then
// AddFrame per frame; Reset from the reset-and-prepare path. The producer
// never waits: a block that starts while the ring is full is dropped whole,
// but its frames still advance the running position, so the reader sees the
// gap in the next block's start position.
// Consumer (editor thread): EditorOpened, EditorClosed, Drain.
//
// Nothing here allocates or locks; every operation is real-time safe. The ring
// is a member (about 1.2 MB), so keep a StageCapture inside a heap object,
// never on a stack.
struct StageCapture {
  // The ring; block slot = sequence number mod kCaptureRingBlocks.
  CaptureBlock mBlocks[kCaptureRingBlocks]{};

  // Blocks published so far (free-running, wraps). Audio thread, release.
  alignas(64) std::atomic<uint32_t> mWriteCount{0};
  // Blocks the editor has consumed (free-running, wraps). Editor thread, release.
  alignas(64) std::atomic<uint32_t> mReadCount{0};
  // Odd while the editor wants data; a new value at every opening and closing.
  // Written by the editor only, by exchange.
  alignas(64) std::atomic<uint64_t> mGenerationWord{0};

  // Audio thread only.
  alignas(64) uint64_t mLastSeenGeneration = 0;
  uint64_t mRunningPosition = 0; // frames offered since the last restart
  uint32_t mPositionInBlock = 0; // next record of the current block, 0..127
  uint32_t mCurrentSequence = 0; // sequence number of the block being written
  bool mWriting = false;         // whether the current block has a slot

  // --- audio thread -------------------------------------------------------

  // Once per block, before its first frame: reads the generation word and
  // restarts when it moved since the last block. Returns the word; the capture
  // runs in this block when it is odd (see Wants) and the host is not
  // rendering offline.
  uint64_t SyncGeneration() noexcept {
    // A plain aligned load: the word guards no data, it only tags blocks.
    const uint64_t generation = mGenerationWord.load(std::memory_order_relaxed);
    if (generation != mLastSeenGeneration)
      Restart(generation);
    return generation;
  }

  static constexpr bool Wants(uint64_t generation) noexcept { return (generation & 1) != 0; }

  // Begins a new stream under `generation` at position 0. A block in progress
  // is abandoned unpublished; the next block reuses its slot.
  void Restart(uint64_t generation) noexcept;

  // Reset-and-prepare path: the first block afterwards restarts the capture
  // whenever the generation word is not 0.
  void Reset() noexcept;

  // One frame. change_flags is the stage change mask on the first frame of a
  // processed block and 0 on every other frame.
  void AddFrame(const StageFrame& frame, uint32_t channel_count, double sample_rate,
                uint8_t change_flags) noexcept {
    if (mPositionInBlock == 0)
      StartBlock(channel_count, sample_rate);
    if (mWriting) {
      CaptureRecord record;
      record.input[0] = PackSample(frame[kInput0]);
      record.input[1] = PackSample(frame[kInput1]);
      record.postClip[0] = PackSample(frame[kPostClip0]);
      record.postClip[1] = PackSample(frame[kPostClip1]);
      record.output[0] = PackSample(frame[kOutput0]);
      record.output[1] = PackSample(frame[kOutput1]);
      record.clipDepth = static_cast<float>(frame[kClipDepth]);
      record.limitGr = static_cast<float>(frame[kLimitGR]);
      record.changeFlags = change_flags;
      mBlocks[mCurrentSequence % kCaptureRingBlocks].records[mPositionInBlock] = record;
    }
    mRunningPosition += 1;
    mPositionInBlock += 1;
    if (mPositionInBlock == kCaptureBlockFrames) {
      if (mWriting)
        mWriteCount.store(mCurrentSequence + 1, std::memory_order_release);
      mPositionInBlock = 0;
    }
  }

  // Largest finite float for infinities. Written so that a NaN, which
  // compares false, is the value passed through: std::min(x, L) is
  // (L < x) ? L : x. This form also compiles to min/max instructions
  // instead of branches.
  static float PackSample(double x) noexcept {
    return static_cast<float>(std::max(std::min(x, kCaptureSampleLimit), -kCaptureSampleLimit));
  }

  // --- editor thread ------------------------------------------------------

  // Makes the word odd and new: capture requested under a fresh generation.
  void EditorOpened() noexcept;
  // Makes the word even and new: capture stopped.
  void EditorClosed() noexcept;

  // Consumes every published block in order. Blocks of the current generation
  // are handed to `analyse` (called as analyse(const CaptureBlock&)); blocks
  // left over from an earlier opening are consumed unseen. Returns whether any
  // block was handed over.
  template <class Analyse>
  requires std::invocable<Analyse&, const CaptureBlock&>
  bool Drain(Analyse&& analyse) {
    // Only this thread writes the read count.
    uint32_t r = mReadCount.load(std::memory_order_relaxed);
    const uint32_t w = mWriteCount.load(std::memory_order_acquire);
    bool arrived = false;
    while (r != w) {
      const CaptureBlock& block = mBlocks[r % kCaptureRingBlocks];
      if (block.generation == mGenerationWord.load(std::memory_order_relaxed)) {
        analyse(block);
        arrived = true;
      }
      r += 1;
    }
    mReadCount.store(r, std::memory_order_release);
    return arrived;
  }

private:
  void StartBlock(uint32_t channel_count, double sample_rate) noexcept {
    const uint32_t sequence = mWriteCount.load(std::memory_order_relaxed);
    mCurrentSequence = sequence;
    // Unsigned difference: correct across the counters' wrap.
    mWriting = sequence - mReadCount.load(std::memory_order_acquire) < kCaptureRingBlocks;
    if (mWriting) {
      CaptureBlock& block = mBlocks[sequence % kCaptureRingBlocks];
      block.startPosition = mRunningPosition;
      block.generation = mLastSeenGeneration;
      block.sampleRate = sample_rate;
      block.channelCount = channel_count;
    }
  }
};

} // namespace kest
