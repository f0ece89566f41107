/*
 * Moves one block of audio between interleaved doubles and the planar buffers a CLAP plug-in works
 * on. The constructor sizes everything and wires the buffer records; after that each block goes
 * through TakeInput, Process and GiveOutput in that order, with the same frame count, at most
 * blockSize.
 */
#include "process_block.h"

#include <cmath>

namespace kest_host {

ProcessBlock::ProcessBlock(const BlockFormat& format) : mFormat(format) {
  const size_t n = format.blockSize;
  const size_t channels = format.channels;
  mInterleaved.resize(n * channels);
  mIn64.assign(channels, std::vector<double>(n));
  mOut64.assign(channels, std::vector<double>(n));
  mIn32.assign(channels, std::vector<float>(n));
  mOut32.assign(channels, std::vector<float>(n));
  for (size_t c = 0; c < channels; ++c) {
    // The records hold raw pointers into these vectors, so none of them may be resized after
    // construction.
    mInPointers64.push_back(mIn64[c].data());
    mOutPointers64.push_back(mOut64[c].data());
    mInPointers32.push_back(mIn32[c].data());
    mOutPointers32.push_back(mOut32[c].data());
  }
  for (clap_audio_buffer* buffer : {&mInBuffer, &mOutBuffer}) {
    buffer->channel_count = format.channels;
    buffer->latency = 0;
    buffer->constant_mask = 0;
  }
  if (format.float32) {
    mInBuffer.data32 = mInPointers32.data();
    mOutBuffer.data32 = mOutPointers32.data();
  } else {
    mInBuffer.data64 = mInPointers64.data();
    mOutBuffer.data64 = mOutPointers64.data();
  }
}

void ProcessBlock::TakeInput(size_t frames) {
  const size_t channels = mFormat.channels;
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c) {
      // Frame i of channel c sits at i * channels + c: in stereo, frame 3 of channel 1 is element
      // 7.
      const double sample = mInterleaved[i * channels + c];
      // Both widths are filled, though only the one chosen in the constructor is attached to the
      // record.
      mIn64[c][i] = sample;
      mIn32[c][i] = static_cast<float>(sample);
    }
}

bool ProcessBlock::Process(const clap_plugin* plugin, int64_t steadyTime, uint32_t frames,
                           const clap_event_transport* transport, const clap_input_events* in,
                           const clap_output_events* out) {
  clap_process process{};
  process.steady_time = steadyTime;
  process.frames_count = frames;
  process.transport = transport;
  process.audio_inputs = &mInBuffer;
  process.audio_outputs = &mOutBuffer;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = in;
  process.out_events = out;
  // Every status other than CLAP_PROCESS_ERROR counts as success, including the ones that allow
  // the host to sleep.
  return plugin->process(plugin, &process) != CLAP_PROCESS_ERROR;
}

uint64_t ProcessBlock::GiveOutput(size_t frames) {
  const size_t channels = mFormat.channels;
  uint64_t nonFinite = 0;
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c) {
      double sample = mFormat.float32 ? static_cast<double>(mOut32[c][i]) : mOut64[c][i];
      // NaN and infinities become silence but are counted per sample, so one bad stereo frame adds
      // 2.
      if (!std::isfinite(sample)) {
        sample = 0.0;
        ++nonFinite;
      }
      mInterleaved[i * channels + c] = sample;
    }
  return nonFinite;
}

} // namespace kest_host
