#include "live_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "failure.h"
#include "host_record.h"
#include "plugin_instance.h"

namespace kest_host {

namespace {

// About a second of audio in each ring: the main thread comes by every few
// milliseconds, so neither side runs dry unless it stalls.
size_t RingFrames(double sampleRate, uint32_t blockSize) {
  return std::max<size_t>(static_cast<size_t>(sampleRate), 4 * static_cast<size_t>(blockSize));
}

// A side that found its ring short tries again this much later.
constexpr std::chrono::milliseconds kRetry{1};

} // namespace

LivePlayback::LivePlayback(PluginInstance& instance, const BlockFormat& format, int64_t loopFrames)
    : mInstance(instance), mFormat(format), mLoopFrames(loopFrames),
      mInput(RingFrames(format.sampleRate, format.blockSize), format.channels),
      mOutput(RingFrames(format.sampleRate, format.blockSize), format.channels), mBlock(format) {}

LivePlayback::~LivePlayback() {
  mStopping.store(true);
  if (mThread.joinable())
    mThread.join();
}

void LivePlayback::Start() {
  mThread = std::thread([this] { Loop(); });
  while (mStartState.load(std::memory_order_acquire) == 0)
    std::this_thread::sleep_for(kRetry);
  if (mStartState.load() < 0) {
    mThread.join();
    throw RuntimeFailure("the plug-in refused to start processing");
  }
}

void LivePlayback::Stop() {
  mStopping.store(true);
  if (mThread.joinable())
    mThread.join();
  if (mFailed.load())
    throw RuntimeFailure(
        "the plug-in failed to process the block at " +
        std::to_string(static_cast<double>(mFailedAt.load()) / mFormat.sampleRate) + " s");
}

void LivePlayback::Loop() {
  using Clock = std::chrono::steady_clock;
  HostRecord& host = mInstance.Host();
  host.EnterAudioThread();
  const bool started = mInstance.StartProcessing();
  mStartState.store(started ? 1 : -1, std::memory_order_release);
  if (!started) {
    host.LeaveAudioThread();
    return;
  }
  // Block k is due when the clock reaches its first frame's time. After a
  // stall (the main thread did not feed or drain in time) the schedule moves
  // on with it, as a device would carry on after a dropout.
  Clock::time_point start = Clock::now();
  while (!mStopping.load(std::memory_order_acquire)) {
    const auto due =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                    static_cast<double>(mPlayed) / mFormat.sampleRate));
    std::this_thread::sleep_until(due);
    if (mStopping.load(std::memory_order_acquire))
      break;
    // The finished flag first: once it is set, what the ring holds is all.
    const bool finished = mInputFinished.load(std::memory_order_acquire);
    const size_t available = mInput.ReadableFrames();
    const auto frames = static_cast<uint32_t>(std::min<size_t>(available, mFormat.blockSize));
    if (finished && frames == 0)
      break;
    if ((!finished && frames < mFormat.blockSize) || mOutput.WritableFrames() < frames) {
      start += kRetry;
      std::this_thread::sleep_for(kRetry);
      continue;
    }
    if (!PlayBlock(frames)) {
      mFailedAt.store(mPlayed);
      mFailed.store(true);
      break;
    }
  }
  mInstance.StopProcessing();
  host.LeaveAudioThread();
  mEnded.store(true, std::memory_order_release);
}

bool LivePlayback::PlayBlock(uint32_t frames) {
  double* interleaved = mBlock.Interleaved();
  mInput.Read(interleaved, frames);
  mBlock.TakeInput(frames);

  // Within the loop the transport runs from the loop's start again, with
  // the loop announced, as a DAW's does.
  const int64_t position = mLoopFrames > 0 ? mPlayed % mLoopFrames : mPlayed;
  clap_event_transport transport = PlayingTransport(position, mFormat.sampleRate);
  if (mLoopFrames > 0) {
    const clap_event_transport end = PlayingTransport(mLoopFrames, mFormat.sampleRate);
    transport.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    transport.loop_start_beats = 0;
    transport.loop_start_seconds = 0;
    transport.loop_end_beats = end.song_pos_beats;
    transport.loop_end_seconds = end.song_pos_seconds;
  }
  if (!mBlock.Process(mInstance.Plugin(), mPlayed, frames, &transport, mNoEvents.List(),
                      mChanges.List()))
    return false;

  const uint64_t nonFinite = mBlock.GiveOutput(frames);
  if (nonFinite)
    mNonFinite.fetch_add(nonFinite, std::memory_order_relaxed);
  mOutput.Write(interleaved, frames);
  mPlayed += frames;
  return true;
}

} // namespace kest_host
