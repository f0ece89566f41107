#pragma once

// Xlib's default error handlers end the process: one for a failed request
// (a window the host already destroyed), one for a lost server connection.
// A connection of our own keeps its request errors to itself (ConnectionErrors);
// around every call of ours LossTrap takes the loss of the connection.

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

// Every request error of one connection of our own ends here. Xlib hands an
// error to the connection's own hook for its code before the process's
// handler, and the hooks set here keep it and drop it: the process's handler
// (the host's, or Xlib's default, which ends the process) never hears of our
// failed requests, and no round trip is needed to hold them back. Only a
// caller that must know whether a request failed waits for the server, once.
class ConnectionErrors {
public:
  // The hooks stay with the connection until it closes; close it before
  // this goes.
  explicit ConnectionErrors(Display* display);
  ~ConnectionErrors();
  ConnectionErrors(const ConnectionErrors&) = delete;
  ConnectionErrors& operator=(const ConnectionErrors&) = delete;

  // Whether a request numbered `first` or later failed: syncs first.
  bool FailedSince(unsigned long first);
  // The same, for a failure handled where it happened: later calls of
  // FailedSince for earlier requests do not count it.
  bool TakeFailureSince(unsigned long first);

  // A window whose loss is watched: an error saying that it or its
  // drawable does not exist marks it gone.
  void Watch(XID window) { mWatched = window; }
  bool WatchedGone() const { return mWatchedGone; }

  // The errors kept, the latest last: a few; older ones make way.
  struct Error {
    unsigned long serial = 0; // the failed request's number
    unsigned char code = 0;
    unsigned char request = 0; // its major opcode
    XID resource = 0;
    bool taken = false; // handled where it happened (TakeFailureSince)
  };
  static constexpr int kKept = 8;
  unsigned long Count() const { return mCount; }
  const Error& Latest() const { return mKept[(mCount + kKept - 1) % kKept]; }

private:
  friend struct ErrorHooks;
  void Keep(const XErrorEvent& e);

  Display* mDisplay;
  Error mKept[kKept];       // a ring: the error numbered n is at n % kKept
  unsigned long mCount = 0; // errors ever kept
  XID mWatched = 0;
  bool mWatchedGone = false;
};

} // namespace iplug::platform
