#include <vector>

// Xlibint.h declares the per-connection error hooks. It comes before Xlib.h,
// which would hide the display's fields, and after the standard headers:
// its min and max are macros.
#include <X11/Xlibint.h>
#undef min
#undef max

#include "framework/platform/x11/x11_error_trap.h"

namespace iplug::platform {

namespace {

// Xlib's default handler of a lost server connection ends the process
// (before the connection's own exit handler runs), and a host's may do the
// same. While a call of ours runs, a handler of our own takes the loss of our
// connection and returns; a loss of any other connection still goes to the
// handler installed before ours. The host's handler comes back afterwards.
Display* gTrappedDisplay = nullptr;
int gLossTrapDepth = 0;
XIOErrorHandler gPreviousIOHandler = nullptr;

int TakeConnectionLoss(Display* display) {
  if (display != gTrappedDisplay && gPreviousIOHandler)
    return gPreviousIOHandler(display);
  return 0;
}

// The records of the open connections (one per editor window, on the main
// thread).
std::vector<ConnectionErrors*> gRecords;

} // namespace

LossTrap::LossTrap(Display* display) : mPreviousDisplay(gTrappedDisplay) {
  gTrappedDisplay = display;
  if (gLossTrapDepth++ == 0)
    gPreviousIOHandler = XSetIOErrorHandler(TakeConnectionLoss);
}

LossTrap::~LossTrap() {
  if (--gLossTrapDepth == 0)
    XSetIOErrorHandler(gPreviousIOHandler);
  gTrappedDisplay = mPreviousDisplay;
}

struct ErrorHooks {
  // Called by Xlib with the connection locked: records, makes no request.
  // False drops the error before the process's handler.
  static Bool Take(Display* display, XErrorEvent* e, xError*) {
    for (ConnectionErrors* r : gRecords)
      if (r->mDisplay == display)
        r->Keep(*e);
    return False;
  }
};

ConnectionErrors::ConnectionErrors(Display* display) : mDisplay(display) {
  gRecords.push_back(this);
  for (int code = 1; code < 256; ++code)
    XESetWireToError(display, code, &ErrorHooks::Take);
}

ConnectionErrors::~ConnectionErrors() {
  std::erase(gRecords, this);
}

void ConnectionErrors::Keep(const XErrorEvent& e) {
  mKept[mCount++ % kKept] = {e.serial, e.error_code, e.request_code, e.resourceid, false};
  if (mWatched && e.resourceid == mWatched &&
      (e.error_code == BadWindow || e.error_code == BadDrawable))
    mWatchedGone = true;
}

bool ConnectionErrors::FailedSince(unsigned long first) {
  XSync(mDisplay, False);
  for (unsigned long n = mCount > kKept ? mCount - kKept : 0; n < mCount; ++n) {
    const Error& e = mKept[n % kKept];
    if (!e.taken && e.serial >= first)
      return true;
  }
  return false;
}

bool ConnectionErrors::TakeFailureSince(unsigned long first) {
  const bool failed = FailedSince(first);
  for (unsigned long n = mCount > kKept ? mCount - kKept : 0; n < mCount; ++n) {
    Error& e = mKept[n % kKept];
    e.taken = e.taken || e.serial >= first;
  }
  return failed;
}

} // namespace iplug::platform
