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
  const uint32_t request = mResetRequest.load(std::memory_order_relaxed);
  if (request != mResetAcknowledge.load(std::memory_order_relaxed)) {
    mMeter.Clear();
    mPublishedWord.exchange(0);
    mResetAcknowledge.exchange(request);
  }

  const bool meterOn = n >= 1 && context.transportPlaying && !context.renderingOffline;
  const uint64_t generation = mCapture.SyncGeneration();
  const bool captureOn = StageCapture::Wants(generation) && !context.renderingOffline;

  StageFrame frame{};
  for (int i = 0; i < frames; ++i) {
    std::array<double, 2> in{0.0, 0.0};
    for (int j = 0; j < n; ++j)
      in[static_cast<size_t>(j)] = inputs[j][i];
    mChain.ProcessFrame(frame, in, n);
    if (meterOn)
      mMeter.AddFrame(&frame[kOutput0], n);
    for (int j = 0; j < n; ++j)
      outputs[j][i] = frame[static_cast<size_t>(kOutput0 + j)];
    if (captureOn)
      mCapture.AddFrame(frame, static_cast<uint32_t>(n), context.sampleRate,
                        static_cast<uint8_t>(i == 0 ? mask : 0));
  }

  if (meterOn)
    mPublishedWord.exchange(PackLoudnessWord(mMeter.IntegratedLoudness(), mMeter.TotalFrameCount(),
                                             mMeter.SampleRate(), mMeter.CarriedSeconds()));
}

} // namespace kest
