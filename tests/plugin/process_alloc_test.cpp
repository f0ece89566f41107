// Process allocates nothing: global operator new and, outside the sanitizer
// builds (whose runtimes own malloc), malloc itself are replaced in this
// program and count calls made on the counting thread.

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KEST_COUNT_MALLOC 1
#endif

namespace {

thread_local bool t_counting = false;
thread_local unsigned long t_allocations = 0;

void CountOne() {
  if (t_counting)
    ++t_allocations;
}

void* NewBlock(std::size_t size) {
#ifndef KEST_COUNT_MALLOC
  CountOne();
#endif
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

void* NewAligned(std::size_t size, std::align_val_t alignment) {
#ifndef KEST_COUNT_MALLOC
  CountOne();
#endif
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*))
    align = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, align, size ? size : 1) != 0)
    throw std::bad_alloc();
  return p;
}

} // namespace

#ifdef KEST_COUNT_MALLOC
extern "C" {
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
  if (!p)
    return 12; // ENOMEM
  *out = p;
  return 0;
}
}
#endif

void* operator new(std::size_t size) {
  return NewBlock(size);
}
void* operator new[](std::size_t size) {
  return NewBlock(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) {
  return NewAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return NewAligned(size, a);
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

namespace kest::test {
namespace {

// Counts allocations on this thread while alive.
class Counting {
public:
  Counting() : mStart(t_allocations) { t_counting = true; }
  ~Counting() { t_counting = false; }
  unsigned long Count() const { return t_allocations - mStart; }

private:
  unsigned long mStart;
};

TEST(ProcessAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  delete p;
  void* m = std::malloc(16);
  std::free(m);
#ifdef KEST_COUNT_MALLOC
  EXPECT_EQ(counting.Count(), 2u);
#else
  EXPECT_EQ(counting.Count(), 1u);
#endif
}

TEST(ProcessAllocation, NothingAllocatesDuringProcess) {
  TestHost host;
  host.offerTail = true;
  Kest* kest = new Kest(nullptr, host.Host());
  const clap_plugin* plugin = kest->GetClapPlugin();
  ASSERT_TRUE(plugin->init(plugin));
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  ASSERT_TRUE(plugin->start_processing(plugin));
  kest->Processor().Capture().EditorOpened(); // the capture runs too

  for (bool use64 : {true, false}) {
    SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
    AudioBuffers buffers(2, 2, 512, use64);
    buffers.SetTransport(true);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t c = 0; c < 2; ++c)
        buffers.SetInput(c, i, 1.5 * ((i * 7 + c * 3) % 11) / 11.0 - 0.7);
    InputEvents events;
    for (int e = 0; e < 12; ++e)
      events.AddParamValue(static_cast<clap_id>(e % 10), (e % 4) / 3.0);
    OutputEvents out;

    unsigned long allocations = 0;
    for (int call = 0; call < 200; ++call) {
      // Editor work between calls: edits queued for the host, a loudness reset.
      kest->BeginInformHostOfParamChangeFromUI(kThreshold);
      kest->SendParameterValueFromUI(kThreshold, (call % 10) / 10.0);
      kest->EndInformHostOfParamChangeFromUI(kThreshold);
      if (call % 3 == 0)
        kest->Processor().RequestLoudnessReset();
      out.events.clear();

      const uint32_t frames = call % 5 == 0 ? 0u : 1u + static_cast<uint32_t>(call * 37) % 512u;
      Counting counting;
      buffers.Process(plugin, frames, events.List(), out.List());
      allocations += counting.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(kest->Processor().LoudnessResetAcknowledge(),
              kest->Processor().LoudnessResetRequest());
  }
  plugin->destroy(plugin);
}

} // namespace
} // namespace kest::test
