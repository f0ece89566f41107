#pragma once

// While it lives, SIGINT and SIGTERM (Ctrl-C in the terminal, kill) ask
// kest-host to stop like closing its window does, instead of ending it at
// once and leaving a half-written output behind. The previous dispositions
// come back when it ends.

#include <csignal>

namespace kest_host {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether one of the signals arrived.
  bool Requested() const;

private:
  struct sigaction mPreviousInterrupt {};
  struct sigaction mPreviousTerminate {};
};

} // namespace kest_host
