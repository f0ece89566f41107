/*
 * Formats report pieces without keeping any state. PrintTable goes over the rows twice, first to
 * find the column widths and then to print. JsonString and JsonNumber each return one complete
 * JSON value for the caller to place.
 */
#include "report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parameter_texts.h"

namespace kest_host {

void PrintTable(std::ostream& out, const std::vector<TableRow>& rows,
                const std::vector<bool>& rightAligned) {
  std::vector<size_t> widths;
  for (const TableRow& row : rows) {
    // Rows may differ in length; the width list grows to the longest one, and new columns start at
    // 0.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  }
  for (const TableRow& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size();
      const size_t pad = widths[c] - row[c].size();
      line += ' ';
      if (c < rightAligned.size() && rightAligned[c])
        line += std::string(pad, ' ') + row[c];
      else
        line += row[c] + (last ? std::string() : std::string(pad, ' '));
      if (!last)
        line += ' ';
    }
    // An empty last cell would otherwise leave the padding of the cells before it at the end of
    // the line.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out << line << '\n';
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20 and pass
  // through unchanged.
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  return std::isfinite(value) ? NumberText(value) : std::string("null");
}

} // namespace kest_host
