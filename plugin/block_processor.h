#pragma once

#include <atomic>
#include <cstdint>

#include "analysis/loudness_meter.h"
#include "analysis/stage_capture.h"
#include "dsp/parameter_snapshot.h"
#include "dsp/sample_chain.h"

namespace kest {

// What the framework knows about one block that the processor reads.
struct BlockContext {
  double sampleRate = 48000.0;
  bool renderingOffline = false;
  bool transportPlaying = false;
  int connectedOutputs = 0;
};

// The audio side of an instance: the sample chain, the loudness meter and
// the stage capture, run once per host block, and the words it shares with
// the editor's thread. Process and Reset never allocate, lock or wait; the
// constructor allocates the meter's store. Large (the capture ring): keep it
// inside a heap object.
class BlockProcessor {
public:
  // initial: the parameters' defaults, which the first block compares with.
  explicit BlockProcessor(const ParameterSnapshot& initial);

  // [audio-thread] One block. Reads parameters once, from params.
  void Process(const ParameterSnapshot& params, const BlockContext& context, double* const* inputs,
               double* const* outputs, int frames);

  // [main-thread at activate, or audio-thread for a host reset; never during
  // Process] Prepares the chain, the capture and the meter for sampleRate.
  void Reset(double sampleRate);

  // [editor thread] Asks the next block to start a new loudness measurement.
  void RequestLoudnessReset() { mResetRequest.fetch_add(1); }
  uint32_t LoudnessResetRequest() const { return mResetRequest.load(); }
  uint32_t LoudnessResetAcknowledge() const { return mResetAcknowledge.load(); }
  // [editor thread] The meter's result as the last metered block left it.
  uint64_t PublishedLoudnessWord() const { return mPublishedWord.load(); }
  // [editor thread] The word the readout may show: the published one, or 0
  // while a reset it asked for is not yet served. The acknowledge is read
  // first, so an equal pair means the word was made after the last clear.
  uint64_t LoudnessWordToShow() const {
    const uint32_t acknowledge = mResetAcknowledge.load();
    const uint32_t request = mResetRequest.load();
    return acknowledge == request ? mPublishedWord.load() : 0;
  }

  StageCapture& Capture() { return mCapture; }
  const SampleChain& Chain() const { return mChain; }
  const LoudnessMeter& Meter() const { return mMeter; }
  const ParameterSnapshot& Snapshot() const { return mSnapshot; }

private:
  template <bool kCapture>
  void RunFrames(const BlockContext& context, double* const* inputs, double* const* outputs,
                 int frames, int n, bool meterOn, int mask);
  template <bool kCapture, int kChannels>
  void RunFrames(const BlockContext& context, double* const* inputs, double* const* outputs,
                 int frames, bool meterOn, int mask);
  template <bool kCapture, int kChannels, bool kMeter>
  void RunFrames(const BlockContext& context, double* const* inputs, double* const* outputs,
                 int frames, int mask);

  ParameterSnapshot mSnapshot; // what the previous block saw
  std::atomic<uint32_t> mResetRequest{0};
  std::atomic<uint32_t> mResetAcknowledge{0};
  std::atomic<uint64_t> mPublishedWord{0};
  SampleChain mChain;
  LoudnessMeter mMeter;
  StageCapture mCapture;
};

} // namespace kest
