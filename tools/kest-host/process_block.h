#pragma once

// What a host sets up around each process call: the file's interleaved
// samples copied into planar buffers of the width the plug-in takes (data64,
// or data32 for a plug-in without 64-bit ports), the call itself, and the
// outputs copied back. Everything is allocated at construction; the calls
// after it neither allocate nor lock, so the audio thread may make them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <clap/clap.h>

namespace kest_host {

struct BlockFormat {
  uint32_t channels = 2;
  double sampleRate = 48000.0;
  uint32_t blockSize = 512;
  bool float32 = false; // data32 buffers instead of data64
};

class ProcessBlock {
public:
  explicit ProcessBlock(const BlockFormat& format);

  // Room for a block of interleaved samples, read in and written out here.
  double* Interleaved() { return mInterleaved.data(); }

  // The interleaved frames into the plug-in's inputs.
  void TakeInput(size_t frames);
  // One process call; false when the plug-in reports an error.
  bool Process(const clap_plugin* plugin, int64_t steadyTime, uint32_t frames,
               const clap_event_transport* transport, const clap_input_events* in,
               const clap_output_events* out);
  // The plug-in's outputs back into the interleaved frames, a non-finite
  // sample written as 0. Returns how many were not finite.
  uint64_t GiveOutput(size_t frames);

private:
  BlockFormat mFormat;
  std::vector<double> mInterleaved;
  std::vector<std::vector<double>> mIn64, mOut64;
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<double*> mInPointers64, mOutPointers64;
  std::vector<float*> mInPointers32, mOutPointers32;
  clap_audio_buffer mInBuffer{}, mOutBuffer{};
};

} // namespace kest_host
