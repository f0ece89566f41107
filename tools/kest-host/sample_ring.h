#pragma once

// A single-producer, single-consumer ring of interleaved frames of doubles,
// its size fixed at construction. Neither side allocates, locks or waits, so
// one side may be a real-time audio thread; a side that finds too little
// room or too few frames takes what there is and comes back later.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kest_host {

class SampleRing {
public:
  SampleRing(size_t frames, size_t channels)
      : mData(frames * channels), mCapacity(frames), mChannels(channels) {}

  // [consumer]
  size_t ReadableFrames() const {
    return static_cast<size_t>(mWritten.load(std::memory_order_acquire) -
                               mRead.load(std::memory_order_relaxed));
  }
  // [producer]
  size_t WritableFrames() const {
    return mCapacity - static_cast<size_t>(mWritten.load(std::memory_order_relaxed) -
                                           mRead.load(std::memory_order_acquire));
  }

  // [producer] Copies up to count frames in; returns how many.
  size_t Write(const double* frames, size_t count) {
    count = std::min(count, WritableFrames());
    const uint64_t written = mWritten.load(std::memory_order_relaxed);
    CopyIn(frames, count, written);
    mWritten.store(written + count, std::memory_order_release);
    return count;
  }

  // [consumer] Copies up to count frames out; returns how many.
  size_t Read(double* frames, size_t count) {
    count = std::min(count, ReadableFrames());
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    CopyOut(frames, count, read);
    mRead.store(read + count, std::memory_order_release);
    return count;
  }

private:
  // The ring holds the frames from position on in at most two pieces: up to
  // its end, then from its start.
  size_t FirstPiece(size_t count, uint64_t position, size_t& start) const {
    start = static_cast<size_t>(position % mCapacity);
    return std::min(count, mCapacity - start);
  }
  void CopyIn(const double* frames, size_t count, uint64_t position) {
    size_t start = 0;
    const size_t first = FirstPiece(count, position, start);
    std::copy_n(frames, first * mChannels, mData.data() + start * mChannels);
    std::copy_n(frames + first * mChannels, (count - first) * mChannels, mData.data());
  }
  void CopyOut(double* frames, size_t count, uint64_t position) const {
    size_t start = 0;
    const size_t first = FirstPiece(count, position, start);
    std::copy_n(mData.data() + start * mChannels, first * mChannels, frames);
    std::copy_n(mData.data(), (count - first) * mChannels, frames + first * mChannels);
  }

  std::vector<double> mData;
  size_t mCapacity, mChannels;
  std::atomic<uint64_t> mWritten{0}, mRead{0};
};

} // namespace kest_host
