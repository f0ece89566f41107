#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace iplug {

// Single-producer, single-consumer ring of fixed capacity. Push and Pop never
// allocate, lock or wait; a push into a full ring drops the new entry.
template <typename T, size_t N> class SPSCQueue {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");

public:
  static constexpr size_t kCapacity = N;

  // Producer side. Returns false (and drops the entry) when the ring is full.
  bool Push(const T& item) {
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    const uint32_t r = mRead.load(std::memory_order_acquire);
    if (w - r >= N)
      return false;
    mItems[w & (N - 1)] = item;
    mWrite.store(w + 1, std::memory_order_release);
    return true;
  }

  // Consumer side. Returns false when the ring is empty.
  bool Pop(T& item) {
    const uint32_t r = mRead.load(std::memory_order_relaxed);
    const uint32_t w = mWrite.load(std::memory_order_acquire);
    if (r == w)
      return false;
    item = mItems[r & (N - 1)];
    mRead.store(r + 1, std::memory_order_release);
    return true;
  }

private:
  T mItems[N] = {};
  std::atomic<uint32_t> mWrite{0};
  std::atomic<uint32_t> mRead{0};
};

} // namespace iplug
