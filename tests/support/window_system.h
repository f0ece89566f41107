#pragma once

// Tests that open real windows skip where there is no window system, so that
// they can run anywhere; the test command, which runs them against an X
// server of its own, sets KEST_REQUIRE_WINDOWS=1, and there a missing window
// system fails them: a run of the test command cannot pass without opening
// its windows.

#include <gtest/gtest.h>

#include <cstdlib>

namespace kest::test {

inline bool WindowsRequired() {
  const char* v = std::getenv("KEST_REQUIRE_WINDOWS");
  return v && v[0] == '1';
}

} // namespace kest::test

// In a void function (a test body or SetUp): ends it, skipped or failed.
#define KEST_SKIP_WITHOUT_WINDOWS(reason)                                                          \
  do {                                                                                             \
    if (::kest::test::WindowsRequired())                                                           \
      FAIL() << (reason) << ", though KEST_REQUIRE_WINDOWS is set";                                \
    else                                                                                           \
      GTEST_SKIP() << (reason);                                                                    \
  } while (false)
