/*
 * Replaces the global operator new and delete family and counts calls per thread in t_count while
 * t_counting is set. The forms of new lead to Allocate or, when an alignment is passed, to
 * AllocateAligned, and the deletes hand the block to free. AllocationCounter turns the flag on and
 * notes where the running count stood, so Count is a difference and t_count is not set back to
 * zero.
 */
#include "analysis/support/alloc_counter.h"

#include <cstdlib>
#include <new>

// Replacement global allocation functions for the whole test program. They
// allocate exactly as the standard ones do and count only while a counter on
// the calling thread is alive, so tests that do not ask are unaffected.

namespace {

thread_local bool t_counting = false;
thread_local uint64_t t_count = 0;

void* Allocate(std::size_t size) {
  if (t_counting)
    ++t_count;
  // malloc(0) may return null, which here would be taken for exhausted memory, while operator new
  // must return a non-null pointer even for size 0.
  if (size == 0)
    size = 1;
  for (;;) {
    if (void* p = std::malloc(size))
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    // A handler that returns is expected to have freed memory or installed another handler, so the
    // loop tries again.
    handler();
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (t_counting)
    ++t_count;
  std::size_t align = static_cast<std::size_t>(alignment);
  // posix_memalign rejects alignments below the pointer size.
  if (align < sizeof(void*))
    align = sizeof(void*);
  if (size == 0)
    size = 1;
  for (;;) {
    void* p = nullptr;
    if (posix_memalign(&p, align, size) == 0)
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}

} // namespace

namespace kest::test {

// With 5 calls already counted, start_ is 5, and three more make Count return 3.
AllocationCounter::AllocationCounter() noexcept : start_(t_count), was_counting_(t_counting) {
  t_counting = true;
}

AllocationCounter::~AllocationCounter() {
  // Restores the earlier state instead of clearing it, so an outer counter goes on counting.
  // Nested counters must therefore end in reverse order of construction.
  t_counting = was_counting_;
}

uint64_t AllocationCounter::Count() const noexcept {
  return t_count - start_;
}

} // namespace kest::test

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
// free also releases blocks from posix_memalign, so the alignment is not needed here.
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
