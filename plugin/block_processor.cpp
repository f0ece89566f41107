#include "plugin/block_processor.h"

#include <algorithm>
#include <array>

#include "analysis/loudness_word.h"
#include "dsp/stage_change_mask.h"
#include "dsp/stage_frame.h"

namespace kest {

BlockProcessor::BlockProcessor(const ParameterSnapshot& initial) : mSnapshot(initial) {}

void BlockProcessor::Reset(double sampleRate) {
  mChain.Prepare(sampleRate);
  mCapture.Reset();
  mMeter.Prepare(sampleRate); // last, with the rate as the host gave it
}

void BlockProcessor::Process(const ParameterSnapshot& params, const BlockContext& context,
                             double* const* inputs, double* const* outputs, int frames) {
  const int mask = StageChangeMask(mSnapshot, params);
  mSnapshot = params;
  mChain.UpdateParameters(params);

  const int n = std::clamp(context.connectedOutputs, 0, 2);

  // Serve a loudness reset: clear, then the word, then the acknowledge, so
  // an editor that sees the acknowledge reads a word made after the clear.
  // The meter's store is forgotten over the following blocks, never all in
  // one, and before anything could read it.
  const uint32_t request = mResetRequest.load(std::memory_order_relaxed);
  if (request != mResetAcknowledge.load(std::memory_order_relaxed)) {
    mMeter.BeginClear();
    mPublishedWord.exchange(0);
    mResetAcknowledge.exchange(request);
  }
  mMeter.ContinueClear(frames);

  const bool meterOn = n >= 1 && context.transportPlaying && !context.renderingOffline;
  const uint64_t generation = mCapture.SyncGeneration();
  const bool captureOn = StageCapture::Wants(generation) && !context.renderingOffline;

  if (captureOn)
    RunFrames<true>(context, inputs, outputs, frames, n, meterOn, mask);
  else
    RunFrames<false>(context, inputs, outputs, frames, n, meterOn, mask);

  if (meterOn)
    mPublishedWord.exchange(PackLoudnessWord(mMeter.IntegratedLoudness(), mMeter.TotalFrameCount(),
                                             mMeter.SampleRate(), mMeter.CarriedSeconds()));
}

// The clip depth and limit GR are read by the capture alone, so without it
// the frame step leaves them out. The chain and the meter's running state
// are held in locals for the block, where the output stores cannot alias
// them and they can stay in registers.
template <bool kCapture, int kChannels, bool kMeter>
void BlockProcessor::RunFrames(const BlockContext& context, double* const* inputs,
                               double* const* outputs, int frames, int mask) {
  SampleChain chain = mChain;
  LoudnessMeter::Feed feed(mMeter); // hands back what it took when the meter is off
  if constexpr (!kCapture && kChannels == 2) {
    if (chain.IsSteady()) {
      chain.ProcessSteadyStereo(inputs, outputs, frames, [&](const double* frame) {
        if constexpr (kMeter)
          feed.Add(frame, 2);
      });
      mChain = chain;
      return;
    }
  }
  StageFrame frame{};
  for (int i = 0; i < frames; ++i) {
    std::array<double, 2> in{0.0, 0.0};
    for (int j = 0; j < kChannels; ++j)
      in[static_cast<size_t>(j)] = inputs[j][i];
    chain.ProcessFrame<kCapture>(frame, in, kChannels);
    if constexpr (kMeter)
      feed.Add(&frame[kOutput0], kChannels);
    for (int j = 0; j < kChannels; ++j)
      outputs[j][i] = frame[static_cast<size_t>(kOutput0 + j)];
    if constexpr (kCapture)
      mCapture.AddFrame(frame, static_cast<uint32_t>(kChannels), context.sampleRate,
                        static_cast<uint8_t>(i == 0 ? mask : 0));
  }
  mChain = chain;
}

template <bool kCapture, int kChannels>
void BlockProcessor::RunFrames(const BlockContext& context, double* const* inputs,
                               double* const* outputs, int frames, bool meterOn, int mask) {
  if (meterOn)
    RunFrames<kCapture, kChannels, true>(context, inputs, outputs, frames, mask);
  else
    RunFrames<kCapture, kChannels, false>(context, inputs, outputs, frames, mask);
}

template <bool kCapture>
void BlockProcessor::RunFrames(const BlockContext& context, double* const* inputs,
                               double* const* outputs, int frames, int n, bool meterOn, int mask) {
  if (n == 2)
    RunFrames<kCapture, 2>(context, inputs, outputs, frames, meterOn, mask);
  else if (n == 1)
    RunFrames<kCapture, 1>(context, inputs, outputs, frames, meterOn, mask);
  else
    RunFrames<kCapture, 0>(context, inputs, outputs, frames, meterOn, mask);
}

} // namespace kest
