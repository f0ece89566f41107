#pragma once

#include <cstdint>

namespace kest::test {

// Counts the heap allocations this thread makes while an AllocationCounter is
// alive: global operator new in every build, and malloc and its relatives
// outside the sanitizer builds (whose runtimes own malloc). The replacements
// behind it only count; everywhere else they behave as the standard ones.
// Scopes may nest: each sees the allocations made during its own lifetime.
// Link kest_test_alloc into a test program to use it.
class AllocationCounter {
public:
  AllocationCounter() noexcept;
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  uint64_t Count() const noexcept;

  // Whether malloc itself is counted in this build.
  static bool CountsMalloc() noexcept;

private:
  uint64_t mStart;
  bool mWasCounting;
};

} // namespace kest::test
