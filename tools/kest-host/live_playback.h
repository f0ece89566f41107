#pragma once

// Playing a file through the plug-in in real time, as a DAW's audio engine
// does: on an audio thread of kest-host's own (registered with the host
// record), start_processing, then one block each time the clock reaches the
// block's start, with the transport playing, then stop_processing. No audio
// device is used: the clock alone paces the blocks. The main thread feeds
// the input and takes the output through two rings, and reads what the
// plug-in's editor changed from the output events. The audio thread's loop
// neither allocates nor locks; between blocks it sleeps until the next one
// is due, where a device would make it wait. The instance must be active.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <clap/clap.h>

#include "block_renderer.h"
#include "event_lists.h"
#include "output_param_events.h"
#include "process_block.h"
#include "sample_ring.h"

namespace kest_host {

class PluginInstance;

class LivePlayback {
public:
  // loopFrames > 0: the transport loops over the first loopFrames frames
  // (the input then repeats them).
  LivePlayback(PluginInstance& instance, const BlockFormat& format, int64_t loopFrames);
  ~LivePlayback();
  LivePlayback(const LivePlayback&) = delete;
  LivePlayback& operator=(const LivePlayback&) = delete;

  // [main thread] Starts the audio thread; throws RuntimeFailure when the
  // plug-in refuses to start processing.
  void Start();
  // [main thread] Ends the audio thread after the block it is in, also
  // before the input ran out. Throws RuntimeFailure when a block failed.
  void Stop();

  // [main thread] The rings: the input frames to play, the frames played
  // (non-finite samples written as 0).
  SampleRing& Input() { return mInput; }
  SampleRing& Output() { return mOutput; }
  // [main thread] No more input comes after what is in the input ring.
  void FinishInput() { mInputFinished.store(true, std::memory_order_release); }
  // Whether the audio thread has played the whole input (or a block failed).
  bool Ended() const { return mEnded.load(std::memory_order_acquire); }
  // The editor's changes, as the plug-in reported them from process.
  OutputParamEvents& EditorChanges() { return mChanges; }
  uint64_t NonFiniteSamples() const { return mNonFinite.load(std::memory_order_relaxed); }

private:
  void Loop();
  // [audio thread] One block of frames from the input ring through the
  // plug-in into the output ring; false when the plug-in failed.
  bool PlayBlock(uint32_t frames);

  PluginInstance& mInstance;
  BlockFormat mFormat;
  int64_t mLoopFrames;
  SampleRing mInput, mOutput;
  OutputParamEvents mChanges;
  ParamValueEvents mNoEvents;
  ProcessBlock mBlock;
  int64_t mPlayed = 0; // [audio thread]
  std::atomic<bool> mInputFinished{false}, mStopping{false}, mEnded{false};
  std::atomic<bool> mFailed{false};
  std::atomic<int64_t> mFailedAt{0};
  std::atomic<uint64_t> mNonFinite{0};
  std::atomic<int> mStartState{0}; // 0 starting, 1 processing, -1 refused
  std::thread mThread;
};

} // namespace kest_host
