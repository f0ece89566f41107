#pragma once

// The two ways a command fails, and the exit codes they map to in main.

#include <stdexcept>

namespace kest_host {

// Bad arguments: the user can fix the command line. Exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A missing file, a plug-in that refuses a call, a write that fails. Exit code 1.
struct RuntimeFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

} // namespace kest_host
