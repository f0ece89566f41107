/*
 * Streams audio through a plug-in block by block on a temporary audio thread and gathers totals on
 * the way. RunOnAudioThread starts processing, lets BlockLoop read, process, measure and write
 * until the source is empty, stops processing and joins the thread. Templates let the same loop
 * serve files and memory buffers. The calling thread only waits in join, so the totals and the
 * stored exception need no lock.
 */
#include "block_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <clap/clap.h>

#include "audio_file.h"
#include "event_lists.h"
#include "failure.h"
#include "host_record.h"
#include "loudness_measurement.h"
#include "plugin_instance.h"
#include "progress_bar.h"

namespace kest_host {

// Playing at 120 beats per minute in 4/4 from the start of the file: the
// position follows the frames rendered.
clap_event_transport PlayingTransport(int64_t frame, double sampleRate) {
  clap_event_transport t{};
  t.header.size = sizeof t;
  t.header.time = 0;
  t.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  t.header.type = CLAP_EVENT_TRANSPORT;
  t.header.flags = 0;
  t.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO |
            CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
            CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
  // At 48000 Hz, frame 240000 is 5 s and therefore beat 10. The bar start is floor(10 / 4) * 4 =
  // beat 8, which makes the bar number 2, counted from 0. Times go out as fixed-point integers,
  // hence the CLAP factors and the rounding.
  const double seconds = static_cast<double>(frame) / sampleRate;
  const double tempo = 120.0;
  const double beats = seconds * tempo / 60.0;
  const double barStart = std::floor(beats / 4.0) * 4.0;
  t.song_pos_seconds = static_cast<clap_sectime>(std::llround(seconds * CLAP_SECTIME_FACTOR));
  t.song_pos_beats = static_cast<clap_beattime>(std::llround(beats * CLAP_BEATTIME_FACTOR));
  t.tempo = tempo;
  t.tempo_inc = 0.0;
  t.bar_start = static_cast<clap_beattime>(std::llround(barStart * CLAP_BEATTIME_FACTOR));
  t.bar_number = static_cast<int32_t>(barStart / 4.0);
  t.tsig_num = 4;
  t.tsig_denom = 4;
  return t;
}

namespace {

// Carries a single interleaved buffer through each turn: the source fills it, the plug-in's output
// replaces its contents, and the sink reads it. The order of steps in Run therefore matters, as
// the input peak has to be taken before GiveOutput.
class BlockLoop {
public:
  BlockLoop(PluginInstance& instance, const BlockFormat& format)
      : mInstance(instance), mFormat(format), mBlock(format) {}

  // Source has Read and Sink has Write as AudioReader and AudioWriter do;
  // loudness and progress may be null.
  template <class Source, class Sink>
  void Run(Source& input, Sink& output, LoudnessMeasurement* loudness, ProgressBar* progress,
           BlockTotals& totals) {
    const clap_plugin* plugin = mInstance.Plugin();
    const size_t channels = mFormat.channels;
    double* interleaved = mBlock.Interleaved();
    for (;;) {
      const sf_count_t frames = input.Read(interleaved, mFormat.blockSize);
      // With a block size of 512, a source of 1000 frames gives blocks of 512 and 488, and then 0
      // ends the loop. A short block is processed at its own length, without padding.
      if (frames <= 0)
        break;
      const size_t n = static_cast<size_t>(frames);
      totals.inputPeak.Add(interleaved, n * channels);
      mBlock.TakeInput(n);

      const clap_event_transport transport = PlayingTransport(totals.frames, mFormat.sampleRate);
      if (!mBlock.Process(plugin, totals.frames, static_cast<uint32_t>(n), &transport,
                          mNoEvents.List(), mDiscarded.List()))
        throw RuntimeFailure(
            "the plug-in failed to process the block at " +
            std::to_string(static_cast<double>(totals.frames) / mFormat.sampleRate) + " s");

      totals.nonFiniteSamples += mBlock.GiveOutput(n);
      totals.outputPeak.Add(interleaved, n * channels);
      if (loudness)
        loudness->Add(interleaved, n);
      output.Write(interleaved, frames);
      // Advanced only after the write, so during a block totals.frames is that block's first
      // frame. The transport, the position given to Process and the time in the error message all
      // depend on this.
      totals.frames += frames;
      if (progress)
        progress->Update(totals.frames);
    }
  }

private:
  PluginInstance& mInstance;
  BlockFormat mFormat;
  ProcessBlock mBlock;
  ParamValueEvents mNoEvents;
  DiscardedOutputEvents mDiscarded;
};

// A file held in memory, read and written as the audio files are.
class BufferSource {
public:
  BufferSource(const std::vector<double>& samples, uint32_t channels)
      : mSamples(samples), mChannels(channels) {}
  sf_count_t Read(double* interleaved, sf_count_t frames) {
    // Counts whole frames, so samples left over at the end that do not fill a frame are not read.
    // At the end this gives 0, which stops the loop.
    const size_t available = (mSamples.size() - mPosition) / mChannels;
    const size_t n = std::min(static_cast<size_t>(frames), available);
    std::copy_n(mSamples.data() + mPosition, n * mChannels, interleaved);
    mPosition += n * mChannels;
    return static_cast<sf_count_t>(n);
  }

private:
  const std::vector<double>& mSamples;
  size_t mChannels;
  size_t mPosition = 0;
};

class BufferSink {
public:
  BufferSink(std::vector<double>& samples, uint32_t channels)
      : mSamples(samples), mChannels(channels) {
    // Clearing keeps the capacity reserved by the caller. It also means that the output must not
    // be the same vector as the input, which would be emptied before it is read.
    mSamples.clear();
  }
  void Write(const double* interleaved, sf_count_t frames) {
    mSamples.insert(mSamples.end(), interleaved,
                    interleaved + static_cast<size_t>(frames) * mChannels);
  }

private:
  std::vector<double>& mSamples;
  size_t mChannels;
};

// Runs the loop on an audio thread of its own, registered with the host record.
template <class Source, class Sink>
BlockTotals RunOnAudioThread(PluginInstance& instance, const BlockFormat& format, Source& input,
                             Sink& output, LoudnessMeasurement* loudness, ProgressBar* progress) {
  BlockLoop loop(instance, format);
  BlockTotals totals;
  std::exception_ptr failure;
  const auto start = std::chrono::steady_clock::now();

  // An exception leaving a thread function would terminate the program, so the outer handler
  // stores it for the calling thread. The inner handler exists because StopProcessing may follow
  // only a successful StartProcessing: a refused start goes straight to the outer one.
  std::thread audio([&] {
    HostRecord& host = instance.Host();
    host.EnterAudioThread();
    try {
      if (!instance.StartProcessing())
        throw RuntimeFailure("the plug-in refused to start processing");
      try {
        loop.Run(input, output, loudness, progress, totals);
      } catch (...) {
        instance.StopProcessing();
        throw;
      }
      instance.StopProcessing();
    } catch (...) {
      failure = std::current_exception();
    }
    host.LeaveAudioThread();
  });
  // After the join, totals and failure belong to this thread alone. The progress display is
  // finished before the rethrow, so this happens for a failed render too.
  audio.join();

  totals.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress)
    progress->Finish();
  if (failure)
    std::rethrow_exception(failure);
  return totals;
}

} // namespace

BlockTotals RenderBlocks(PluginInstance& instance, const BlockFormat& format, AudioReader& input,
                         AudioWriter& output, LoudnessMeasurement& loudness,
                         ProgressBar& progress) {
  return RunOnAudioThread(instance, format, input, output, &loudness, &progress);
}

BlockTotals RenderBuffer(PluginInstance& instance, const BlockFormat& format,
                         const std::vector<double>& input, std::vector<double>& output) {
  output.reserve(input.size());
  BufferSource source(input, format.channels);
  BufferSink sink(output, format.channels);
  return RunOnAudioThread(instance, format, source, sink, nullptr, nullptr);
}

} // namespace kest_host
