#include "framework/platform/timer.h"

namespace iplug::platform {

// No OS timer here: the plug-in registers with the host's timer support.
std::unique_ptr<Timer> Timer::Create(std::function<void()>, unsigned) {
  return nullptr;
}

} // namespace iplug::platform
