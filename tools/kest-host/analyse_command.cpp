/*
 * Measures the files named on the command line, prints them as JSON or a table, and returns 1 when
 * at least one could not be measured, 0 otherwise.
 */
#include <algorithm>
#include <iostream>
#include <thread>

#include "analysis_report.h"
#include "commands.h"
#include "file_analysis.h"

namespace kest_host {

int RunAnalyse(const CommandLine& line) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const std::vector<FileAnalysis> files =
      AnalyseFiles(line.files, std::max(1u, std::thread::hardware_concurrency()));
  if (line.json)
    PrintAnalysisJson(std::cout, files);
  else
    PrintAnalysisTable(std::cout, files);
  int exitCode = 0;
  for (const FileAnalysis& f : files)
    if (!f.error.empty()) {
      std::cerr << "kest-host: cannot measure " << f.path << ": " << f.error << '\n';
      exitCode = 1;
    }
  return exitCode;
}

} // namespace kest_host
