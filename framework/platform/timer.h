#pragma once

#include <functional>
#include <memory>

namespace iplug::platform {

// A periodic callback on the thread that created it, driven by that thread's
// message loop (Win32 SetTimer). Where the OS gives no such timer, Create
// returns null and the plug-in uses the host's timer support instead.
class Timer {
public:
  virtual ~Timer() = default;
  static std::unique_ptr<Timer> Create(std::function<void()> callback, unsigned intervalMs);
};

} // namespace iplug::platform
