/*
 * Turns a finished RenderReport into lines of labelled text on a stream, computing nothing but the
 * speed ratio. Most lines are printed for every report. Those about a changed output format,
 * applied settings and non-finite samples appear only when the report has something to say there.
 */
#include "render_summary.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "audio_file.h"
#include "fixed_text.h"

namespace kest_host {

void PrintRenderSummary(std::ostream& out, const RenderReport& r) {
  out << r.pluginName << ' ' << r.pluginVersion << ": " << r.input << " -> " << r.output << '\n';
  out << "  format       " << DescribeFormat(r.format.format) << ", " << r.format.channels
      << (r.format.channels == 1 ? " channel, " : " channels, ") << r.format.samplerate << " Hz\n";
  const OutputFormat& written = r.outputFormat;
  // The format code holds container and encoding together, so a change in either one brings up
  // this line.
  if (written.format != r.format.format) {
    out << "  written as   " << DescribeFormat(written.format) << " (chosen by "
        << written.extension;
    if (written.nearestSubtype)
      out << ", which holds no " << DescribeEncoding(r.format.format);
    out << ")\n";
  }
  out << "  processing   " << (r.float32 ? "32-bit" : "64-bit") << ", blocks of " << r.blockSize
      << " frames\n";
  if (!r.settings.empty()) {
    out << "  settings     ";
    // The separator goes before every entry but the first, giving "A = 1, B = 2" with no trailing
    // comma.
    for (size_t i = 0; i < r.settings.size(); ++i)
      out << (i ? ", " : "") << r.settings[i].name << " = " << r.settings[i].text;
    out << '\n';
  }
  out << "  input peak   " << FixedText(r.inputPeakDbfs, 2, "dBFS") << '\n';
  // A sample-peak limit says little about the peaks between the samples,
  // which a converter or a lossy encoder will reproduce.
  out << "  output peak  " << FixedText(r.outputPeakDbfs, 2, "dBFS") << ", true peak "
      << FixedText(r.outputTruePeakDbtp, 2, "dBTP", true) << '\n';
  out << "  loudness     " << FixedText(r.loudnessLufs, 1, "LUFS") << " integrated, output\n";
  out << "  duration     " << FixedText(r.durationSeconds, 3, "s") << '\n';
  char speed[96];
  // Keeps a zero elapsed time out of the division. For 60 s of audio rendered in 2.5 s the text is
  // "24.0x real time (2.500 s)".
  if (r.wallSeconds > 0.0)
    std::snprintf(speed, sizeof speed, "%.1fx real time (%.3f s)",
                  r.durationSeconds / r.wallSeconds, r.wallSeconds);
  else
    std::snprintf(speed, sizeof speed, "too fast to measure");
  out << "  speed        " << speed << '\n';
  if (r.nonFiniteSamples > 0)
    out << "  warning      the plug-in produced " << r.nonFiniteSamples
        << " samples that were not numbers; they were written as 0\n";
}

} // namespace kest_host
