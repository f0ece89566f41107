#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <clap/clap.h>

#include "audio_file.h"
#include "clap_module.h"
#include "commands.h"
#include "edited_parameters.h"
#include "editor_session.h"
#include "event_lists.h"
#include "failure.h"
#include "file_identity.h"
#include "host_record.h"
#include "live_playback.h"
#include "loudness_measurement.h"
#include "output_format.h"
#include "parameter_settings.h"
#include "plugin_instance.h"
#include "render_job.h"
#include "sample_peak.h"
#include "stop_signals.h"
#include "view_summary.h"

namespace kest_host {

namespace {

// render's default, so that an untouched view plays exactly what render writes.
constexpr uint32_t kBlockSize = 512;
// The longest the main loop waits for the window or the plug-in before it
// feeds and drains the audio rings again.
constexpr int kLoopWaitMs = 5;
// Frames moved between a file and a ring at a time.
constexpr size_t kChunkFrames = 4096;

// Reads IN into the playback's input ring as far as there is room, from the
// start again at the end when looping.
class InputFeeder {
public:
  InputFeeder(AudioReader& input, LivePlayback& playback, bool loop)
      : mInput(input), mPlayback(playback), mLoop(loop && input.Info().frames > 0),
        mBuffer(kChunkFrames * input.Info().channels) {}

  void Feed() {
    SampleRing& ring = mPlayback.Input();
    while (!mFinished && ring.WritableFrames() > 0) {
      const auto wanted = static_cast<sf_count_t>(std::min(ring.WritableFrames(), kChunkFrames));
      const sf_count_t got = mInput.Read(mBuffer.data(), wanted);
      ring.Write(mBuffer.data(), static_cast<size_t>(got));
      if (got < wanted) {
        if (mLoop && (got > 0 || !mJustRewound)) {
          mInput.Rewind();
          mJustRewound = true;
        } else {
          mFinished = true;
          mPlayback.FinishInput();
        }
      } else {
        mJustRewound = false;
      }
    }
  }

private:
  AudioReader& mInput;
  LivePlayback& mPlayback;
  bool mLoop;
  bool mFinished = false;
  bool mJustRewound = false; // a read right after a rewind found nothing: IN is empty
  std::vector<double> mBuffer;
};

// Takes what was played out of the playback's output ring: measured, and
// written to OUT when there is one.
class OutputDrain {
public:
  OutputDrain(LivePlayback& playback, uint32_t channels, double sampleRate, AudioWriter* output)
      : mPlayback(playback), mChannels(channels), mOutput(output),
        mLoudness(channels, static_cast<unsigned long>(sampleRate)),
        mBuffer(kChunkFrames * channels) {}

  void Drain() {
    for (;;) {
      const size_t got = mPlayback.Output().Read(mBuffer.data(), kChunkFrames);
      if (got == 0)
        return;
      mPeak.Add(mBuffer.data(), got * mChannels);
      mLoudness.Add(mBuffer.data(), got);
      if (mOutput)
        mOutput->Write(mBuffer.data(), static_cast<sf_count_t>(got));
      mFrames += static_cast<int64_t>(got);
    }
  }

  int64_t Frames() const { return mFrames; }
  const SamplePeak& Peak() const { return mPeak; }
  const LoudnessMeasurement& Loudness() const { return mLoudness; }

private:
  LivePlayback& mPlayback;
  uint32_t mChannels;
  AudioWriter* mOutput;
  LoudnessMeasurement mLoudness;
  SamplePeak mPeak;
  std::vector<double> mBuffer;
  int64_t mFrames = 0;
};

std::string WindowTitle(const ClapModule& module, const std::string& input) {
  const char* name = module.Descriptor()->name;
  return std::string(name && *name ? name : "plug-in") + " - " +
         std::filesystem::path(input).filename().string() + " (kest-host)";
}

} // namespace

int RunView(const CommandLine& line) {
  ViewRequest request = line.view;
  request.modulePath = line.modulePath.empty() ? DefaultModulePath() : line.modulePath;
  if (!request.output.empty() && SameFile(request.input, request.output))
    throw UsageError("--out is the input file " + request.input +
                     "; kest-host never overwrites its input");

  AudioReader input(request.input);
  const SF_INFO& format = input.Info();
  const uint32_t channels = CheckPlayedChannels(request.input, format);
  const double sampleRate = format.samplerate;

  ClapModule module(request.modulePath);
  HostRecord host;
  host.mOfferEditor = true;
  std::optional<ViewReport> report;
  {
    PluginInstance instance(module, host);
    ViewReport r;
    r.pluginName = module.Descriptor()->name ? module.Descriptor()->name : "plug-in";
    r.pluginVersion = module.Descriptor()->version ? module.Descriptor()->version : "";
    r.input = request.input;
    r.output = request.output;
    r.format = format;
    r.blockSize = kBlockSize;
    r.loop = request.loop && format.frames > 0;

    r.settings = PrepareInstance(instance, request.settings, request.loadState, channels);
    r.float32 = !Supports64Bit(instance);

    // The window first: without a display nothing is written.
    HostWindowPurpose purpose;
    purpose.title = WindowTitle(module, request.input);
    purpose.command = "view";
    purpose.pressesButtons = false;
    EditorSession editor(instance, request.scale, purpose);

    std::unique_ptr<AudioWriter> output;
    if (!request.output.empty()) {
      r.outputFormat = ChooseOutputFormat(request.output, format);
      SF_INFO outputInfo = format;
      outputInfo.format = r.outputFormat.format;
      output = std::make_unique<AudioWriter>(request.output, outputInfo);
    }

    instance.Activate(sampleRate, 1, kBlockSize);
    EditedParameters edited;
    {
      LivePlayback playback(instance, {channels, sampleRate, kBlockSize, r.float32},
                            r.loop ? format.frames : 0);
      InputFeeder feeder(input, playback, r.loop);
      OutputDrain drain(playback, channels, sampleRate, output.get());
      StopSignals signals;
      feeder.Feed();
      playback.Start();
      // The host's main loop: the window's events, the plug-in's descriptors
      // and timers on the real clock, the rings kept fed and drained, until
      // the audio ends, the window is closed or its X connection is lost.
      while (!playback.Ended()) {
        feeder.Feed();
        drain.Drain();
        edited.Take(playback.EditorChanges());
        editor.ServeInRealTime(kLoopWaitMs);
        if (editor.CloseRequested()) {
          r.stop = editor.ConnectionLost() ? ViewReport::Stop::ConnectionLost
                                           : ViewReport::Stop::WindowClosed;
          break;
        }
        if (signals.Requested()) {
          r.stop = ViewReport::Stop::Interrupted;
          break;
        }
      }
      playback.Stop();
      drain.Drain();
      edited.Take(playback.EditorChanges());
      r.frames = drain.Frames();
      r.outputPeakDbfs = drain.Peak().Dbfs();
      r.outputTruePeakDbtp = drain.Loudness().TruePeakDbtp();
      r.loudnessLufs = drain.Loudness().IntegratedLufs();
      r.nonFiniteSamples = playback.NonFiniteSamples();
    }
    instance.Deactivate();
    // Edits made after the last block reach the host through a flush, which
    // an inactive plug-in takes on the main thread.
    if (const clap_plugin_params* params = instance.Params()) {
      ParamValueEvents none;
      OutputParamEvents last;
      params->flush(instance.Plugin(), none.List(), last.List());
      edited.Take(last);
    }
    instance.ServiceMainThread();
    r.edits = edited.Describe(instance);
    if (output)
      output->Commit();
    report = std::move(r);
    // The editor closes before the plug-in is destroyed, as in a host.
  }
  PrintViewSummary(std::cout, *report);
  return 0;
}

} // namespace kest_host
