#pragma once

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE (Ctrl-C in the
// terminal, kill, the terminal closed, a reader of a pipe gone) ask kest-host
// to stop like closing its window does, instead of ending it at once and
// leaving a half-written output behind. The previous dispositions come back
// when it ends.

#include <csignal>
#include <iterator>

namespace kest_host {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether one of the signals arrived.
  bool Requested() const;

  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

private:
  struct sigaction mPrevious[std::size(kSignals)]{};
};

} // namespace kest_host
