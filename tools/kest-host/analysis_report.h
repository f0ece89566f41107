#pragma once

// kest-host analyse's output: an aligned table for people, one JSON document
// for programs. Both keep the order of the files given.

#include <ostream>
#include <vector>

#include "file_analysis.h"

namespace kest_host {

void PrintAnalysisTable(std::ostream& out, const std::vector<FileAnalysis>& files);
void PrintAnalysisJson(std::ostream& out, const std::vector<FileAnalysis>& files);

} // namespace kest_host
