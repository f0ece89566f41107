#pragma once

// Pieces of kest-host's reports: aligned tables for people, JSON values for
// programs.

#include <ostream>
#include <string>
#include <vector>

namespace kest_host {

using TableRow = std::vector<std::string>;

// Columns padded to their widest cell; the columns flagged in rightAligned
// (numbers) line up on the right. The last column is not padded.
void PrintTable(std::ostream& out, const std::vector<TableRow>& rows,
                const std::vector<bool>& rightAligned);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);
// A JSON number, exact; null for a NaN or an infinity, which JSON cannot hold.
std::string JsonNumber(double value);

} // namespace kest_host
