/*
 * Passes one job at a time from the calling thread to a dedicated thread, using one mutex, one
 * condition variable and a few shared fields. Loop reports whether processing started, and the
 * constructor waits for that report. Run then stores a job and sleeps until Loop has emptied mJob
 * again.
 */
#include "audio_thread.h"

#include "failure.h"
#include "host_record.h"
#include "plugin_instance.h"

namespace kest_host {

AudioThread::AudioThread(PluginInstance& instance) : mInstance(instance) {
  mThread = std::thread([this] { Loop(); });
  std::unique_lock lock(mMutex);
  mChanged.wait(lock, [this] { return mReady; });
  if (!mStarted) {
    lock.unlock();
    mThread.join();
    throw RuntimeFailure("the plug-in refused to start processing");
  }
}

AudioThread::~AudioThread() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mChanged.notify_all();
  if (mThread.joinable())
    mThread.join();
}

void AudioThread::Run(std::function<void()> job) {
  std::unique_lock lock(mMutex);
  mJob = std::move(job);
  mChanged.notify_all();
  // An empty mJob means done, whether the job returned or threw.
  mChanged.wait(lock, [this] { return !mJob; });
  if (mFailure)
    std::rethrow_exception(std::exchange(mFailure, nullptr));
}

void AudioThread::Loop() {
  HostRecord& host = mInstance.Host();
  host.EnterAudioThread();
  const bool started = mInstance.StartProcessing();
  {
    std::lock_guard lock(mMutex);
    mStarted = started;
    mReady = true;
  }
  mChanged.notify_all();
  if (started) {
    std::unique_lock lock(mMutex);
    for (;;) {
      // A pending job is taken before mStopping is honoured.
      mChanged.wait(lock, [this] { return mStopping || mJob; });
      if (!mJob)
        break;
      try {
        // The job runs with mMutex held, so it must not call Run itself.
        mJob();
      } catch (...) {
        mFailure = std::current_exception();
      }
      mJob = nullptr;
      mChanged.notify_all();
    }
    lock.unlock();
    mInstance.StopProcessing();
  }
  host.LeaveAudioThread();
}

} // namespace kest_host
