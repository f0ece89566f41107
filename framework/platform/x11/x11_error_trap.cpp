#include "framework/platform/x11/x11_error_trap.h"

namespace iplug::platform {

namespace {

// Xlib's default error handler ends the process. Around every call of ours
// that may meet a window the host already destroyed, a handler of our own
// takes the error instead, and the previous handler comes back afterwards.
int gTrappedErrors = 0;

int CountError(Display*, XErrorEvent*) {
  ++gTrappedErrors;
  return 0;
}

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

ErrorTrap::ErrorTrap(Display* display) : mLossTrap(display), mDisplay(display) {
  // Errors of earlier requests are not ours to take: they arrive first.
  // Each sync is a round trip, so none is made when the server has
  // already answered every request sent.
  if (LastKnownRequestProcessed(mDisplay) + 1 != NextRequest(mDisplay))
    XSync(mDisplay, False);
  mErrorsBefore = gTrappedErrors;
  mPrevious = XSetErrorHandler(CountError);
  mFirstRequest = NextRequest(mDisplay);
}

ErrorTrap::~ErrorTrap() {
  if (NextRequest(mDisplay) != mFirstRequest) // requests of ours may still fail
    XSync(mDisplay, False);
  XSetErrorHandler(mPrevious);
}

bool ErrorTrap::Failed() {
  XSync(mDisplay, False);
  return gTrappedErrors != mErrorsBefore;
}

bool ErrorTrap::TakeFailure() {
  const bool failed = Failed();
  gTrappedErrors = mErrorsBefore;
  return failed;
}

} // namespace iplug::platform
