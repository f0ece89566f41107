/*
 * Prints the outcome of a finished view session: a headline, then indented lines whose labels are
 * padded to 15 characters so that the values line up. Everything comes from the ViewReport, which
 * must be complete before the call; nothing is kept between calls. Lines without content, such as
 * settings, edits or a differing output format, are left out.
 */
#include "view_summary.h"

#include "audio_file.h"
#include "fixed_text.h"

namespace kest_host {

void PrintViewSummary(std::ostream& out, const ViewReport& r) {
  out << r.pluginName << ' ' << r.pluginVersion << ": " << r.input
      << " played with the editor open";
  if (!r.output.empty())
    out << " -> " << r.output;
  out << '\n';
  out << "  format       " << DescribeFormat(r.format.format) << ", " << r.format.channels
      << (r.format.channels == 1 ? " channel, " : " channels, ") << r.format.samplerate << " Hz\n";
  // The output format is chosen only when there is an OUT, so the path is tested before the
  // formats are compared.
  if (!r.output.empty() && r.outputFormat.format != r.format.format)
    out << "  written as   " << DescribeFormat(r.outputFormat.format) << '\n';
  out << "  processing   " << (r.float32 ? "32-bit" : "64-bit") << ", blocks of " << r.blockSize
      << " frames, in real time\n";
  if (!r.settings.empty()) {
    out << "  settings     ";
    for (size_t i = 0; i < r.settings.size(); ++i)
      out << (i ? ", " : "") << r.settings[i].name << " = " << r.settings[i].text;
    out << '\n';
  }
  if (!r.edits.empty()) {
    out << "  edited       ";
    for (size_t i = 0; i < r.edits.size(); ++i)
      out << (i ? ", " : "") << r.edits[i];
    out << " (in the editor)\n";
  }
  out << "  output peak  " << FixedText(r.outputPeakDbfs, 2, "dBFS") << ", true peak "
      << FixedText(r.outputTruePeakDbtp, 2, "dBTP", true) << '\n';
  out << "  loudness     " << FixedText(r.loudnessLufs, 1, "LUFS") << " integrated, output\n";
  // Held as double so that both divisions keep their fractions: 72000 frames at 48000 Hz are 1.5
  // s.
  const double rate = r.format.samplerate;
  const double played = static_cast<double>(r.frames) / rate;
  const double length = static_cast<double>(r.format.frames) / rate;
  out << "  played       " << FixedText(played, 3, "s");
  // EndOfInput falls through to "interrupted" here as well, which does no harm because the first
  // branch below prints without this text.
  const char* stopped = r.stop == ViewReport::Stop::WindowClosed ? "the window was closed"
                        : r.stop == ViewReport::Stop::ConnectionLost
                            ? "the connection to the X server was lost"
                            : "interrupted";
  // When looping, the time played is given in passes: 25 s of a 10 s file is 2.5 times. The length
  // test there keeps an empty file from dividing by zero.
  if (r.stop == ViewReport::Stop::EndOfInput)
    out << ", to the end of IN\n";
  else if (r.loop)
    out << " (" << FixedText(length > 0.0 ? played / length : 0.0, 2, "times")
        << " through IN, looped until " << stopped << ")\n";
  else
    out << " of " << FixedText(length, 3, "s") << ": " << stopped << " before the end"
        << (r.output.empty() ? std::string() : "; " + r.output + " holds what was played") << '\n';
  if (r.nonFiniteSamples > 0)
    out << "  warning      the plug-in produced " << r.nonFiniteSamples
        << " samples that were not numbers; they were written as 0\n";
}

} // namespace kest_host
