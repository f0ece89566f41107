#pragma once

// A thread of its own that the host record knows as the audio thread, for a
// host that interleaves processing with main-thread work: it calls
// start_processing, then runs each job handed to Run while the main thread
// waits, and calls stop_processing when it ends. The instance must be active.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kest_host {

class PluginInstance;

class AudioThread {
public:
  // Throws RuntimeFailure when the plug-in refuses to start processing.
  explicit AudioThread(PluginInstance& instance);
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  // [main thread] Runs job on the audio thread and returns when it is done;
  // rethrows what the job threw.
  void Run(std::function<void()> job);

private:
  void Loop();

  PluginInstance& mInstance;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::function<void()> mJob;
  bool mStopping = false;
  bool mStarted = false;
  bool mReady = false;
  std::exception_ptr mFailure;
  std::thread mThread;
};

} // namespace kest_host
