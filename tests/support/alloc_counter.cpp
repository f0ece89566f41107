/*
 * Every allocation path ends in a hook that adds one to a per-thread tally while a per-thread flag
 * is up. Operator new goes through two shared helpers to malloc or posix_memalign, so where those
 * are replaced too, the lower layer does the counting. An AllocationCounter raises the flag and
 * reports how far the tally has moved since it began. The tally is never reset, which is what lets
 * scopes nest.
 */
#include "support/alloc_counter.h"

#include <cstdlib>
#include <new>

// Replacement allocation functions for the whole test program. They allocate
// exactly as the standard ones do and count only while a counter on the
// calling thread is alive, so tests that do not ask are unaffected.

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KEST_COUNT_MALLOC 1
#endif

namespace {

// Both start from constants, so the first access from inside malloc runs no initialiser that could
// itself allocate.
thread_local bool t_counting = false;
thread_local uint64_t t_count = 0;

inline void CountOne() {
  if (t_counting)
    ++t_count;
}

// operator new counts itself only where malloc is not counted, so one
// allocation is never counted twice.
inline void CountNew() {
#ifndef KEST_COUNT_MALLOC
  CountOne();
#endif
}

void* Allocate(std::size_t size) {
  CountNew();
  // malloc(0) may return null, which the loop below would take for failure, while operator new
  // must return a distinct pointer.
  if (size == 0)
    size = 1;
  for (;;) {
    if (void* p = std::malloc(size))
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    // The handler may free memory, after which the loop tries again, or leave by throwing. Where
    // malloc is counted, each retry counts as well.
    handler();
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  CountNew();
  std::size_t align = static_cast<std::size_t>(alignment);
  // posix_memalign accepts only multiples of the pointer size: with 8-byte pointers, an alignment
  // of 4 becomes 8.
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

#ifdef KEST_COUNT_MALLOC
extern "C" {
// The C library's own entry points. The replacements below must call these, since calling malloc
// from malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
  CountOne();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  CountOne();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  // Counts each call, even one that shrinks the block or leaves it in place.
  CountOne();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  CountOne();
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  CountOne();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  CountOne();
  void* p = __libc_memalign(alignment, size);
  // Failure is told by the return value, not errno, and leaves the caller's pointer untouched.
  if (!p)
    return 12; // ENOMEM
  *out = p;
  return 0;
}
}
#endif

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
    // Catches the bad_alloc from Allocate and whatever a new-handler throws, since nothing may
    // leave a noexcept function.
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
  // Plain free suits every form of delete here, aligned ones included, because all blocks come
  // from malloc or posix_memalign. Frees are not counted.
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace kest::test {

// Both members are read before the flag goes up. With the tally at 5, an outer scope starts at 5;
// an inner one opened at 7 and read at 10 reports 3, and the outer then reports 5.
AllocationCounter::AllocationCounter() noexcept : mStart(t_count), mWasCounting(t_counting) {
  t_counting = true;
}

AllocationCounter::~AllocationCounter() {
  // Restoring the earlier flag, not clearing it, keeps an enclosing scope counting. Scopes must
  // therefore end in reverse order, on the thread that opened them.
  t_counting = mWasCounting;
}

uint64_t AllocationCounter::Count() const noexcept {
  return t_count - mStart;
}

bool AllocationCounter::CountsMalloc() noexcept {
#ifdef KEST_COUNT_MALLOC
  return true;
#else
  return false;
#endif
}

} // namespace kest::test
