#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <clap/clap.h>

#include "audio_file.h"
#include "audio_thread.h"
#include "block_renderer.h"
#include "clap_module.h"
#include "commands.h"
#include "editor_session.h"
#include "event_lists.h"
#include "failure.h"
#include "file_identity.h"
#include "host_record.h"
#include "parameter_settings.h"
#include "plugin_instance.h"
#include "png_file.h"
#include "process_block.h"
#include "render_job.h"

namespace kest_host {

namespace {

constexpr uint32_t kBlockSize = 512;
// The editor's timers run every 20 ms of audio, as they would while playing live.
constexpr double kTickSeconds = 0.020;

// The centres of the editor's buttons on its canvas at natural size.
struct Point {
  double x, y;
};
constexpr Point Centre(double left, double top, double right, double bottom) {
  return {(left + right) / 2.0, (top + bottom) / 2.0};
}
constexpr Point kLevelsButton = Centre(768, 80, 862, 106);
constexpr Point kReductionButton = Centre(868, 80, 962, 106);
constexpr Point kSpectrumButton = Centre(968, 80, 1062, 106);
constexpr Point kHoldButton = Centre(675, 80, 752, 106);
constexpr Point kClipperButton = Centre(620, 332, 703, 359);
constexpr Point kLimiterButton = Centre(710, 332, 793, 359);
constexpr Point kAtPeakButton = Centre(808, 332, 889, 359);

Point ViewButton(AnalysisView view) {
  switch (view) {
  case AnalysisView::Reduction:
    return kReductionButton;
  case AnalysisView::Spectrum:
    return kSpectrumButton;
  default:
    return kLevelsButton;
  }
}

// IN block by block through the plug-in, 32-bit, the output dropped: only
// what the editor shows of it matters here.
class Player {
public:
  Player(PluginInstance& instance, AudioReader& input, uint32_t channels, double sampleRate)
      : mInstance(instance), mInput(input), mSampleRate(sampleRate),
        mBlock(BlockFormat{channels, sampleRate, kBlockSize, true}) {}

  int64_t Position() const { return mPosition; }
  bool Ended() const { return mEnded; }

  // [audio thread] Plays up to frames more frames.
  void Play(int64_t frames) {
    const clap_plugin* plugin = mInstance.Plugin();
    while (frames > 0 && !mEnded) {
      const auto wanted = static_cast<sf_count_t>(std::min<int64_t>(frames, kBlockSize));
      const sf_count_t got = mInput.Read(mBlock.Interleaved(), wanted);
      if (got <= 0) {
        mEnded = true;
        break;
      }
      const auto n = static_cast<size_t>(got);
      mBlock.TakeInput(n);
      const clap_event_transport transport = PlayingTransport(mPosition, mSampleRate);
      if (!mBlock.Process(plugin, mPosition, static_cast<uint32_t>(n), &transport, mNoEvents.List(),
                          mDiscarded.List()))
        throw RuntimeFailure("the plug-in failed to process the block at " +
                             std::to_string(static_cast<double>(mPosition) / mSampleRate) + " s");
      mPosition += got;
      frames -= got;
      if (got < wanted)
        mEnded = true;
    }
  }

private:
  PluginInstance& mInstance;
  AudioReader& mInput;
  double mSampleRate;
  ProcessBlock mBlock;
  ParamValueEvents mNoEvents;
  DiscardedOutputEvents mDiscarded;
  int64_t mPosition = 0;
  bool mEnded = false;
};

} // namespace

int RunSnapshot(const CommandLine& line) {
  SnapshotRequest request = line.snapshot;
  request.modulePath = line.modulePath.empty() ? DefaultModulePath() : line.modulePath;
  if (SameFile(request.input, request.output))
    throw UsageError("OUT is the input file " + request.input +
                     "; kest-host never overwrites its input");

  AudioReader input(request.input);
  const SF_INFO& format = input.Info();
  const uint32_t channels = CheckPlayedChannels(request.input, format);
  const double sampleRate = format.samplerate;

  ClapModule module(request.modulePath);
  HostRecord host;
  host.mOfferEditor = true;
  std::optional<HostWindow::Image> image;
  {
    PluginInstance instance(module, host);
    PrepareInstance(instance, request.settings, request.loadState, channels);

    EditorSession editor(instance, request.scale);
    editor.Serve(50); // the first frame

    // The view and its options, chosen as a user would: on the editor's
    // buttons. The view last, since choosing a stage pair may bring its own
    // view forward; Hold at the stop time, since it freezes what is shown.
    if (request.pair) {
      const Point button = *request.pair == StagePair::Clipper ? kClipperButton : kLimiterButton;
      editor.Click(button.x, button.y);
    }
    if (request.atPeak)
      editor.Click(kAtPeakButton.x, kAtPeakButton.y);
    if (request.view)
      editor.Click(ViewButton(*request.view).x, ViewButton(*request.view).y);

    instance.Activate(sampleRate, 1, kBlockSize);
    {
      AudioThread audio(instance);
      Player player(instance, input, channels, sampleRate);
      const int64_t stop = request.atSeconds
                               ? static_cast<int64_t>(std::llround(*request.atSeconds * sampleRate))
                               : INT64_MAX;
      const int64_t tick = std::max<int64_t>(1, std::llround(kTickSeconds * sampleRate));
      // Each tick of audio is followed by what the host's loop does in that
      // time: the editor sees the analysis exactly as far as the audio went.
      while (!player.Ended() && player.Position() < stop) {
        const int64_t frames = std::min(tick - player.Position() % tick, stop - player.Position());
        audio.Run([&] { player.Play(frames); });
        editor.Serve(0);
      }
    }
    if (request.hold)
      editor.Click(kHoldButton.x, kHoldButton.y);
    image = editor.Capture();
    // The editor closes before the plug-in deactivates, as in a host.
  }
  WritePngFile(request.output, image->width, image->height, image->rgb);
  return 0;
}

} // namespace kest_host
