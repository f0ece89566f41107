#pragma once

#include <functional>
#include <memory>

namespace iplug::platform {

// A periodic callback on the thread that starts it, driven by that thread's
// message loop (Win32 SetTimer). Where the OS gives no such timer, Create
// returns null and the plug-in uses the host's timer support instead.
class Timer {
public:
  virtual ~Timer() = default;
  // Made stopped: it may be made on any thread, and ticks on the one that
  // starts it.
  static std::unique_ptr<Timer> Create(std::function<void()> callback, unsigned intervalMs);
  // False when the system refuses. Stop may come from inside the callback.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
};

} // namespace iplug::platform
