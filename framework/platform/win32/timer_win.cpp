#include "framework/platform/timer.h"

#include <map>
#include <mutex>

#include <windows.h>

namespace iplug::platform {

namespace {

class Win32Timer;

// SetTimer without a window hands the procedure only the timer's id.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::map<UINT_PTR, Win32Timer*>& Registry() {
  static std::map<UINT_PTR, Win32Timer*> timers;
  return timers;
}

class Win32Timer final : public Timer {
public:
  Win32Timer(std::function<void()> callback, unsigned intervalMs)
      : mCallback(std::move(callback)), mIntervalMs(intervalMs) {}
  ~Win32Timer() override { Stop(); }

  bool Start() override {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (mId)
      return true;
    mId = SetTimer(nullptr, 0, mIntervalMs, &Win32Timer::Proc);
    if (mId)
      Registry()[mId] = this;
    return mId != 0;
  }
  void Stop() override {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (mId) {
      KillTimer(nullptr, mId);
      Registry().erase(mId);
      mId = 0;
    }
  }

private:
  static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
    Win32Timer* timer = nullptr;
    {
      std::lock_guard<std::mutex> guard(RegistryLock());
      auto it = Registry().find(id);
      if (it != Registry().end())
        timer = it->second;
    }
    // The callback runs on the thread that owns the timer, which is also the
    // only thread that destroys it; a callback that stops the timer leaves
    // the object in place, so the pointer stays valid here.
    if (timer)
      timer->mCallback();
  }

  std::function<void()> mCallback;
  unsigned mIntervalMs;
  UINT_PTR mId = 0;
};

} // namespace

std::unique_ptr<Timer> Timer::Create(std::function<void()> callback, unsigned intervalMs) {
  return std::make_unique<Win32Timer>(std::move(callback), intervalMs);
}

} // namespace iplug::platform
