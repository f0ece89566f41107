/*
 * Renders the whole input several times with different In Gain and Ceiling values and writes the
 * pass that meets a loudness target. SearchTarget drives the passes through callbacks: one renders
 * and measures loudness, one measures true peak, one prints progress. They share a single buffer
 * that holds the samples of the latest pass, which is also what gets written at the end. The
 * output files are opened before the search and committed after it, so a search that fails throws
 * while both are still temporaries.
 */
#include "target_render.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "audio_file.h"
#include "block_renderer.h"
#include "clap_module.h"
#include "failure.h"
#include "fixed_text.h"
#include "host_record.h"
#include "loudness_measurement.h"
#include "plugin_instance.h"
#include "render_job.h"
#include "replacing_file.h"
#include "sample_peak.h"
#include "state_file.h"
#include "target_search.h"
#include "true_peak_meter.h"

namespace kest_host {

namespace {

// These names serve both to read the parameters in Goal and to set them in Render, so they must
// match the names the plug-in gives them.
constexpr char kGainName[] = "In Gain";
constexpr char kCeilingName[] = "Ceiling";

// Builds the NAME=VALUE form that the user's settings also have. Seventeen significant digits
// bring a double back exactly when parsed, so the plug-in gets the very value the search asked
// for: 0.1 turns into "In Gain=0.10000000000000001".
std::string Assignment(const char* name, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s=%.17g", name, value);
  return text;
}

// The true peak only where the search measured it.
std::string PeakText(double dbtp) {
  // NaN marks a pass whose true peak was not measured. It yields an empty string, and PassText
  // then trims the blanks left in front of it.
  return std::isnan(dbtp) ? std::string() : FixedText(dbtp, 2, "dBTP", true);
}

std::string PassText(int number, const TargetPass& pass) {
  char text[160];
  // Fixed widths keep successive passes in columns: a gain of 3.5 prints as " +3.50" and -12 as
  // "-12.00".
  std::snprintf(text, sizeof text, "  pass %-2d  In Gain %+6.2f dB  Ceiling %6.2f dB  %11s  %s",
                number, pass.gainDb, pass.ceilingDb, FixedText(pass.lufs, 2, "LUFS").c_str(),
                PeakText(pass.truePeakDbtp).c_str());
  std::string line = text;
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

// One plug-in instance per pass, set up as render sets one up, so that every
// pass renders exactly what render would write for its settings.
class TrialRenderer {
public:
  // Request and module are held by reference and must outlive this object; the format is copied.
  TrialRenderer(const RenderRequest& request, const ClapModule& module, const SF_INFO& format)
      : mRequest(request), mModule(module), mFormat(format) {}

  // The user's settings (validated here, before anything is rendered), and
  // the In Gain and Ceiling they start from.
  TargetGoal Goal() {
    // The host record is declared before the instance, so it is destroyed after it.
    HostRecord host;
    PluginInstance instance(mModule, host);
    PrepareInstance(instance, mRequest.settings, mRequest.loadState,
                    static_cast<uint32_t>(mFormat.channels));
    const ParameterReading gain = ReadParameter(instance, kGainName);
    const ParameterReading ceiling = ReadParameter(instance, kCeilingName);
    TargetGoal goal;
    // Dereferenced without a check: targetLufs must be set before a target render is started.
    goal.lufs = *mRequest.targetLufs;
    // Stays optional; without it the goal carries no true-peak limit.
    goal.maxTruePeakDbtp = mRequest.maxTruePeakDbtp;
    // The low and high readings tell the search how far it may move each parameter; the current
    // values, after the user's settings and loaded state, are where it starts.
    goal.gainLow = gain.low;
    goal.gainHigh = gain.high;
    goal.startGainDb = gain.value;
    goal.ceilingLow = ceiling.low;
    goal.ceilingHigh = ceiling.high;
    goal.startCeilingDb = ceiling.value;
    return goal;
  }

  // [main thread] Renders input with the user's settings and these two into output.
  BlockTotals Render(const std::vector<double>& input, double gainDb, double ceilingDb,
                     std::vector<double>& output, std::vector<ParameterSetting>& applied,
                     std::string* state = nullptr) {
    // A new instance for every call keeps filter memory, envelopes and other leftovers of one pass
    // out of the next.
    HostRecord host;
    PluginInstance instance(mModule, host);
    // Works on a copy, so that assignments do not pile up in the request from pass to pass. The
    // two searched values go in after the user's own settings.
    std::vector<std::string> assignments = mRequest.settings;
    assignments.push_back(Assignment(kGainName, gainDb));
    assignments.push_back(Assignment(kCeilingName, ceilingDb));
    const auto channels = static_cast<uint32_t>(mFormat.channels);
    applied = PrepareInstance(instance, assignments, mRequest.loadState, channels);
    // With a state string given, the call only captures the state of an instance set up like this.
    // It returns before activation with empty totals and leaves output untouched.
    if (state) {
      *state = SavedState(instance).Bytes();
      return {};
    }
    // 32-bit is used on request or when the plug-in lacks 64-bit processing. The choice is kept
    // for Float32(), which means something only after a pass has been rendered.
    mFloat32 = mRequest.float32 || !Supports64Bit(instance);
    if (const clap_plugin_render* render = instance.Render())
      render->set(instance.Plugin(), CLAP_RENDER_OFFLINE);
    instance.Activate(mFormat.samplerate, 1, mRequest.blockSize);
    const BlockTotals totals = RenderBuffer(
        instance, {channels, static_cast<double>(mFormat.samplerate), mRequest.blockSize, mFloat32},
        input, output);
    // CLAP requires deactivation before the plug-in is destroyed, which happens when the instance
    // goes out of scope on return.
    instance.Deactivate();
    instance.ServiceMainThread();
    return totals;
  }

  bool Float32() const { return mFloat32; }

private:
  const RenderRequest& mRequest;
  const ClapModule& mModule;
  SF_INFO mFormat;
  bool mFloat32 = false;
};

double MeasureLufs(const std::vector<double>& samples, const SF_INFO& format) {
  LoudnessMeasurement measurement(static_cast<unsigned>(format.channels),
                                  static_cast<unsigned long>(format.samplerate), false);
  // Samples are interleaved and the measurement counts frames: 96000 samples in 2 channels are
  // 48000 frames.
  measurement.Add(samples.data(), samples.size() / static_cast<size_t>(format.channels));
  return measurement.IntegratedLufs();
}

} // namespace

RenderReport RunTargetRender(const RenderRequest& request, std::ostream& out) {
  CheckRenderFiles(request);
  // Started after the file checks, so the reported time covers reading, every pass and writing.
  const auto start = std::chrono::steady_clock::now();

  std::vector<double> input;
  SF_INFO format{};
  {
    AudioReader reader(request.input);
    format = reader.Info();
    CheckRenderChannels(request.input, format);
    // Sized first for the frame count the header declares, then cut to the frames really read, so
    // that a short file adds no trailing silence to the loudness measurement.
    input.resize(static_cast<size_t>(format.frames) * static_cast<size_t>(format.channels));
    input.resize(static_cast<size_t>(reader.Read(input.data(), format.frames)) *
                 static_cast<size_t>(format.channels));
  }

  // Declared outside the block below so that the module outlives every plug-in instance made from
  // it.
  ClapModule module(request.modulePath);
  RenderReport report;
  {
    TrialRenderer trials(request, module, format);
    const TargetGoal goal = trials.Goal();

    // The name and version may be null in the descriptor, and building a std::string from null is
    // undefined.
    report.pluginName = module.Descriptor()->name ? module.Descriptor()->name : "plug-in";
    report.pluginVersion = module.Descriptor()->version ? module.Descriptor()->version : "";
    report.input = request.input;
    report.output = request.output;
    report.format = format;
    report.outputFormat = ChooseOutputFormat(request.output, format);
    report.blockSize = request.blockSize;

    // Both targets exist as temporaries during the search, so an unwritable
    // folder fails before it, and both are put in place only at the end.
    SF_INFO outputInfo = format;
    // Rate and channels stay those of the input; only the format code follows the output's choice.
    outputInfo.format = report.outputFormat.format;
    AudioWriter output(request.output, outputInfo);
    std::unique_ptr<ReplacingFile> stateFile;
    if (!request.saveState.empty())
      stateFile = std::make_unique<ReplacingFile>(request.saveState);

    out << report.pluginName << ' ' << report.pluginVersion << ": " << request.input << " -> "
        << request.output << ", target " << FixedText(goal.lufs, 1, "LUFS");
    if (goal.maxTruePeakDbtp)
      out << ", true peak at most " << FixedText(*goal.maxTruePeakDbtp, 1, "dBTP", true);
    out << '\n';

    // Filled by the render callback and read by the two measurements, so the true-peak callback
    // describes whichever pass ran last. The totals and report.settings are overwritten in the
    // same way and end up belonging to that pass.
    std::vector<double> rendered;
    BlockTotals totals;
    int passes = 0;
    const TargetResult result = SearchTarget(
        goal,
        [&](double gainDb, double ceilingDb) {
          totals = trials.Render(input, gainDb, ceilingDb, rendered, report.settings);
          return MeasureLufs(rendered, format);
        },
        [&] {
          const auto channels = static_cast<unsigned>(format.channels);
          return MeasureTruePeakDbtp(rendered.data(), rendered.size() / channels, channels,
                                     format.samplerate);
        },
        [&](const TargetPass& pass) { out << PassText(++passes, pass) << '\n'
                                          << std::flush; });

    const TargetPass& chosen = result.chosen;
    // Throwing here unwinds the writer and the state file before either is committed, so existing
    // targets stay as they were.
    if (!result.reached) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "the target is out of reach within the parameters' ranges; the closest "
                    "pass gave %s%s%s at In Gain %+.2f dB, Ceiling %.2f dB; %s not written",
                    FixedText(chosen.lufs, 2, "LUFS").c_str(),
                    std::isnan(chosen.truePeakDbtp) ? "" : ", true peak ",
                    PeakText(chosen.truePeakDbtp).c_str(), chosen.gainDb, chosen.ceilingDb,
                    request.output.c_str());
      throw RuntimeFailure(text);
    }

    // The last pass is the one chosen, and its render is what OUT receives.
    output.Write(rendered.data(), static_cast<sf_count_t>(rendered.size() / format.channels));
    if (stateFile) {
      std::string bytes;
      std::vector<ParameterSetting> applied;
      // Runs after the search because only now are the final values known. The list of applied
      // settings goes to a local, leaving the one in the report alone.
      trials.Render(input, chosen.gainDb, chosen.ceilingDb, rendered, applied, &bytes);
      WriteAll(*stateFile, bytes.data(), bytes.size());
    }
    // Both files are fully written by now, so an error while writing either one leaves both
    // targets unreplaced.
    output.Commit();
    if (stateFile)
      stateFile->Commit();

    SamplePeak inputPeak, outputPeak;
    inputPeak.Add(input.data(), input.size());
    outputPeak.Add(rendered.data(), rendered.size());
    report.float32 = trials.Float32();
    report.frames = totals.frames;
    report.inputPeakDbfs = inputPeak.Dbfs();
    report.outputPeakDbfs = outputPeak.Dbfs();
    report.outputTruePeakDbtp = chosen.truePeakDbtp;
    report.loudnessLufs = chosen.lufs;
    // Derived from the frames rendered, not from the header: 144000 frames at 48000 Hz give 3 s.
    report.durationSeconds = static_cast<double>(totals.frames) / format.samplerate;
    report.nonFiniteSamples = totals.nonFiniteSamples;
    out << "  chosen       In Gain = " << FixedText(chosen.gainDb, 2, "dB", true)
        << ", Ceiling = " << FixedText(chosen.ceilingDb, 2, "dB") << " after " << passes
        << (passes == 1 ? " pass\n" : " passes\n");
  }
  // Read after the block has closed, so the teardown of the writer and files counts too. The speed
  // in the summary therefore reflects the whole search: 60 s of audio finished in 12 s shows as
  // 5.0x, however many passes that took.
  report.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

} // namespace kest_host
