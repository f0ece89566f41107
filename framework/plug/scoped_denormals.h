#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define IPLUG_HAVE_MXCSR 1
#endif

namespace iplug {

// Flush-to-zero and denormals-are-zero for the lifetime of the object, then
// the caller's floating-point state back. Around process, so that decaying
// filter states never turn subnormal and slow every operation on them.
// Real-time safe: two register reads/writes, no system call.
class ScopedDenormals {
public:
  ScopedDenormals() noexcept {
#ifdef IPLUG_HAVE_MXCSR
    mSaved = _mm_getcsr();
    _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
#endif
  }
  ~ScopedDenormals() {
#ifdef IPLUG_HAVE_MXCSR
    _mm_setcsr(mSaved);
#endif
  }
  ScopedDenormals(const ScopedDenormals&) = delete;
  ScopedDenormals& operator=(const ScopedDenormals&) = delete;

private:
#ifdef IPLUG_HAVE_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR.FZ
  static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR.DAZ
  unsigned mSaved = 0;
#endif
};

} // namespace iplug
