/*
 * Renders file measurements as an aligned table or as JSON. The table takes two passes: measured
 * files become rows that PrintTable lays out into a string, which is then read back line by line
 * so that failed files can be put in at their places in the input order. The JSON is streamed
 * directly, one object per file, with an error field in place of the measurements for a file that
 * failed.
 */
#include "analysis_report.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "report_text.h"

namespace kest_host {

namespace {

// Negative infinity is spelled out because the C library may print it as "-inf" or "-infinity",
// and the table's footnote refers to "-inf". Otherwise the value is rounded: -14.26 with one
// decimal gives "-14.3".
std::string Level(double value, int decimals) {
  if (std::isinf(value) && value < 0)
    return "-inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// A factor of 4 gives "4x"; 1 or less gives "none".
std::string Oversampling(int factor) {
  return factor > 1 ? std::to_string(factor) + "x" : std::string("none");
}

} // namespace

void PrintAnalysisTable(std::ostream& out, const std::vector<FileAnalysis>& files) {
  std::vector<TableRow> rows = {
      {"file", "LUFS-I", "LRA", "M max", "S max", "peak", "true peak", "PLR", "at 0 dBFS",
       "seconds", "ch", "rate", "format"},
      {"", "LUFS", "LU", "LUFS", "LUFS", "dBFS", "dBTP", "dB", "samples", "", "", "Hz", ""}};
  bool silence = false;
  for (const FileAnalysis& f : files) {
    if (!f.error.empty())
      continue;
    silence = silence || !std::isfinite(f.integratedLufs);
    // The cells follow the order of the two header rows above, so a new column needs a change in
    // all three.
    rows.push_back({f.path, Level(f.integratedLufs, 1), Level(f.loudnessRangeLu, 1),
                    Level(f.maxMomentaryLufs, 1), Level(f.maxShortTermLufs, 1),
                    Level(f.samplePeakDbfs, 2),
                    Level(f.truePeakDbtp, 2) + " (" + Oversampling(f.truePeakOversampling) + ")",
                    Level(f.peakToLoudnessDb, 1), std::to_string(f.samplesAtFullScale),
                    Level(f.durationSeconds, 3), std::to_string(f.channels),
                    std::to_string(f.sampleRate), f.format});
  }
  std::ostringstream table;
  PrintTable(table, rows,
             {false, true, true, true, true, true, true, true, true, true, true, true});

  // The table's lines in the files' order, a file that failed on its own line.
  std::istringstream lines(table.str());
  std::string line;
  // This counts on PrintTable writing one line per row: the two header rows come off first,
  // leaving one line for each measured file.
  for (int header = 0; header < 2 && std::getline(lines, line); ++header)
    out << line << '\n';
  for (const FileAnalysis& f : files) {
    // The error is tested before getline, so a failed file uses up no table line. With A measured,
    // B failed and C measured, the output is A's line, B's message, then C's line.
    if (f.error.empty() && std::getline(lines, line))
      out << line << '\n';
    else if (!f.error.empty())
      out << "  " << f.path << "  cannot be measured: " << f.error << '\n';
  }
  if (silence)
    out << "\n  -inf: nothing above the gates (silence, or too short or quiet to measure)\n";
}

void PrintAnalysisJson(std::ostream& out, const std::vector<FileAnalysis>& files) {
  out << "{\n  \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    const FileAnalysis& f = files[i];
    // The comma goes before each object but the first, so the early continue for a failed file
    // leaves no stray separator.
    out << (i ? ",\n" : "\n") << "    {\"file\": " << JsonString(f.path);
    if (!f.error.empty()) {
      out << ", \"error\": " << JsonString(f.error) << "}";
      continue;
    }
    out << ",\n     \"format\": " << JsonString(f.format) << ", \"channels\": " << f.channels
        << ", \"sample_rate\": " << f.sampleRate << ", \"frames\": " << f.frames
        << ", \"duration_seconds\": " << JsonNumber(f.durationSeconds)
        << ",\n     \"integrated_lufs\": " << JsonNumber(f.integratedLufs)
        << ", \"loudness_range_lu\": " << JsonNumber(f.loudnessRangeLu)
        << ", \"max_momentary_lufs\": " << JsonNumber(f.maxMomentaryLufs)
        << ", \"max_short_term_lufs\": " << JsonNumber(f.maxShortTermLufs)
        << ",\n     \"sample_peak_dbfs\": " << JsonNumber(f.samplePeakDbfs)
        << ", \"true_peak_dbtp\": " << JsonNumber(f.truePeakDbtp)
        << ", \"true_peak_oversampling\": " << f.truePeakOversampling
        << ", \"plr_db\": " << JsonNumber(f.peakToLoudnessDb)
        << ", \"samples_at_full_scale\": " << f.samplesAtFullScale << "}";
  }
  out << "\n  ],\n  \"note\": \"null stands for -inf: nothing above the gates (silence, or too "
         "short or quiet to measure)\"\n}\n";
}

} // namespace kest_host
