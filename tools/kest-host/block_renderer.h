#pragma once

// The audio side of a render: on a thread of its own, registered with the
// host record as the audio thread, it calls start_processing, hands the
// plug-in the file block by block with the transport playing, and calls
// stop_processing, also when a block fails. The instance must be active.

#include <cstdint>
#include <vector>

#include <clap/clap.h>

#include "process_block.h"
#include "sample_peak.h"

namespace kest_host {

class AudioReader;
class AudioWriter;
class LoudnessMeasurement;
class PluginInstance;
class ProgressBar;

struct BlockTotals {
  int64_t frames = 0;
  SamplePeak inputPeak, outputPeak;
  uint64_t nonFiniteSamples = 0; // written as 0
  double wallSeconds = 0.0;      // processing loop, file reading and writing included
};

// The transport of a file playing from its start at 120 beats per minute in
// 4/4, at the given frame.
clap_event_transport PlayingTransport(int64_t frame, double sampleRate);

// Throws RuntimeFailure (from either thread) when reading, processing or writing fails.
BlockTotals RenderBlocks(PluginInstance& instance, const BlockFormat& format, AudioReader& input,
                         AudioWriter& output, LoudnessMeasurement& loudness, ProgressBar& progress);

// The same render of interleaved samples held in memory, into output.
BlockTotals RenderBuffer(PluginInstance& instance, const BlockFormat& format,
                         const std::vector<double>& input, std::vector<double>& output);

} // namespace kest_host
