/*
 * Installs a handler that only sets a process-wide flag, which Requested polls, and restores the
 * saved dispositions on destruction.
 */
#include "stop_signals.h"

namespace kest_host {

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

void RequestStop(int) {
  gStopRequested = 1;
}

} // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in, so a request from an earlier StopSignals does not count.
  gStopRequested = 0;
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &mPrevious[i]);
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &mPrevious[i], nullptr);
}

bool StopSignals::Requested() const {
  return gStopRequested != 0;
}

} // namespace kest_host
