#pragma once

#include "framework/platform/child_window.h"

namespace iplug::platform {

// What every platform window does alike with the pointer, apart from where
// its events come from. No OS headers: each window passes in its own bits.

// The seconds the windows stamp their input with.
double PointerClock();

// Where a platform's event state keeps the buttons and modifier keys.
struct ModBits {
  unsigned long left = 0;
  unsigned long right = 0;
  unsigned long shift = 0;
  unsigned long ctrl = 0;
  unsigned long alt = 0;
};

WindowMods ModsFromBits(unsigned long state, const ModBits& bits);

// A release is of the one button released, whatever else the state holds.
WindowMods ReleaseMods(WindowMods mods, bool leftReleased);

// Tells a second left press within a time and distance of the first from a
// press of its own; a third press starts afresh. Windows whose system tells
// double-clicks apart itself (Win32) pass its verdict in.
class ClickTracker {
public:
  ClickTracker(double seconds, int pixels) : mSeconds(seconds), mPixels(pixels) {}

  // Whether this press is a double-click.
  bool Press(bool left, double time, int x, int y);
  // The same, as the system already decided.
  static bool SystemPress(bool left, bool systemDouble);

private:
  double mSeconds;
  int mPixels;
  double mLastTime = -1.0;
  int mLastX = 0, mLastY = 0;
};

} // namespace iplug::platform
