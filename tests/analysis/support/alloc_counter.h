#pragma once

#include <cstdint>

namespace kest::test {

// Counts the global operator new calls this thread makes while an
// AllocationCounter is alive. The replacement operator new behind it only
// counts; everywhere else it behaves as the standard one. Scopes may nest:
// each sees the allocations made during its own lifetime.
class AllocationCounter {
public:
  AllocationCounter() noexcept;
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  uint64_t Count() const noexcept;

private:
  uint64_t start_;
  bool was_counting_;
};

} // namespace kest::test
