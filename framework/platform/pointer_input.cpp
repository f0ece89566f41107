/*
 * Gives the platform windows a steady clock in seconds, button and modifier flags read from a
 * state word, and double-click detection that compares a left press with the one remembered before
 * it.
 */
#include "framework/platform/pointer_input.h"

#include <chrono>
#include <cstdlib>

namespace iplug::platform {

double PointerClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

WindowMods ModsFromBits(unsigned long state, const ModBits& bits) {
  WindowMods mods;
  mods.left = (state & bits.left) != 0;
  mods.right = (state & bits.right) != 0;
  mods.shift = (state & bits.shift) != 0;
  mods.ctrl = (state & bits.ctrl) != 0;
  mods.alt = (state & bits.alt) != 0;
  return mods;
}

WindowMods ReleaseMods(WindowMods mods, bool leftReleased) {
  mods.left = leftReleased;
  mods.right = !leftReleased;
  return mods;
}

bool ClickTracker::Press(bool left, double time, int x, int y) {
  if (!left)
    return false;
  // Both limits are inclusive and each axis is checked alone: with mPixels at 4, a second press 4
  // across and 4 down still counts.
  if (time - mLastTime <= mSeconds && std::abs(x - mLastX) <= mPixels &&
      std::abs(y - mLastY) <= mPixels) {
    mLastTime = -1.0; // a third press starts afresh
    return true;
  }
  mLastTime = time;
  mLastX = x;
  mLastY = y;
  return false;
}

bool ClickTracker::SystemPress(bool left, bool systemDouble) {
  // A second right press is a press like any other.
  return left && systemDouble;
}

} // namespace iplug::platform
