/*
 * Writes a synthesised programme to a WAV file, renders that file through the plug-in and prints a
 * summary of the result. The render takes the same RunRender path as any other request, with just
 * the module and the two file names filled in.
 */
#include <iostream>

#include "audio_file.h"
#include "clap_module.h"
#include "commands.h"
#include "demo_programme.h"
#include "render_summary.h"

namespace kest_host {

namespace {

constexpr char kDemoInput[] = "kest-demo-in.wav";
constexpr char kDemoOutput[] = "kest-demo-out.wav";

} // namespace

int RunDemo(const CommandLine& line) {
  const DemoProgramme programme = SynthesiseDemoProgramme();
  SF_INFO format{};
  format.samplerate = programme.sampleRate;
  format.channels = programme.channels;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  {
    // The inner scope destroys the writer before the render reads the same file. Write counts
    // frames, not samples, hence the division by the channel count.
    AudioWriter writer(kDemoInput, format);
    writer.Write(programme.samples.data(),
                 static_cast<sf_count_t>(programme.samples.size() / programme.channels));
    writer.Commit();
  }

  RenderRequest request;
  request.modulePath = line.modulePath.empty() ? DefaultModulePath() : line.modulePath;
  request.input = kDemoInput;
  request.output = kDemoOutput;
  const RenderReport report = RunRender(request);
  std::cout << "Demo: " << kDemoInput << " is a synthesised drum-and-bass programme, "
            << kDemoOutput << " the same through " << report.pluginName
            << " at its default settings.\n\n";
  PrintRenderSummary(std::cout, report);
  return 0;
}

} // namespace kest_host
