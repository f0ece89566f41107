#pragma once

// Xlib's default error handlers end the process: one for a failed request
// (a window the host already destroyed), one for a lost server connection.
// Around every call of ours the traps below take both instead.

#include <X11/Xlib.h>

namespace iplug::platform {

// Takes the loss of this display's connection while it lives; a loss of
// any other connection still goes to the handler installed before.
class LossTrap {
public:
  explicit LossTrap(Display* display);
  ~LossTrap();
  LossTrap(const LossTrap&) = delete;
  LossTrap& operator=(const LossTrap&) = delete;

private:
  Display* mPreviousDisplay;
};

// Takes the errors of the requests made while it lives, and the loss of the
// connection as LossTrap does.
class ErrorTrap {
public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Whether a request since the trap was set failed (flushes first).
  bool Failed();
  // The same, for a failure that is handled here: traps around this one do
  // not see it.
  bool TakeFailure();

private:
  LossTrap mLossTrap; // first in, last out: the syncs below may meet the loss
  Display* mDisplay;
  int mErrorsBefore = 0;
  unsigned long mFirstRequest = 0;
  int (*mPrevious)(Display*, XErrorEvent*) = nullptr;
};

} // namespace iplug::platform
