#include "info_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "parameter_texts.h"

namespace kest_host {

namespace {

using Row = std::vector<std::string>;

std::string Join(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty())
      text += separator;
    text += part;
  }
  return text;
}

std::string VersionText(const clap_version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// Six significant digits are enough to read; JSON carries the exact values.
std::string Short(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

std::string IdText(clap_id id) {
  return id == CLAP_INVALID_ID ? std::string("none") : std::to_string(id);
}

// Columns padded to their widest cell; the columns flagged in rightAligned
// (numbers) line up on the right. The last column is not padded.
void PrintTable(std::ostream& out, const std::vector<Row>& rows,
                const std::vector<bool>& rightAligned) {
  std::vector<size_t> widths;
  for (const Row& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  }
  for (const Row& row : rows) {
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
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out << line << '\n';
  }
}

std::string ChannelsText(bool present, uint32_t channels, const std::string& type) {
  if (!present)
    return "none";
  std::string text = std::to_string(channels) + " ch";
  if (!type.empty())
    text += " " + type;
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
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

std::string Number(double value) {
  // JSON has no NaN or infinity.
  return std::isfinite(value) ? NumberText(value) : std::string("null");
}

std::string StringList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i)
    text += (i ? ", " : "") + Quoted(items[i]);
  return text + "]";
}

} // namespace

void PrintInfoTable(std::ostream& out, const PluginInfo& info) {
  out << info.name << ' ' << info.version << " by " << info.vendor << '\n';
  if (!info.description.empty())
    out << "  " << info.description << '\n';
  out << '\n';
  std::vector<Row> about = {
      {"id", info.id},
      {"module", info.modulePath + " (CLAP " + VersionText(info.entryVersion) + ")"},
      {"features", Join(info.features)},
      {"extensions", Join(info.extensions)},
  };
  if (!info.url.empty())
    about.push_back({"url", info.url});
  if (!info.manualUrl.empty())
    about.push_back({"manual", info.manualUrl});
  if (!info.supportUrl.empty())
    about.push_back({"support", info.supportUrl});
  if (info.latency)
    about.push_back({"latency", std::to_string(*info.latency) + " samples at " +
                                    NumberText(info.probeRate) + " Hz"});
  if (info.tail)
    about.push_back({"tail", std::to_string(*info.tail) + " samples"});
  PrintTable(out, about, {});

  out << "\nAudio ports\n";
  if (info.ports.empty()) {
    out << "  none\n";
  } else {
    std::vector<Row> rows = {{"", "id", "name", "channels", "type", "flags"}};
    for (const PortSummary& port : info.ports)
      rows.push_back({port.input ? "in" : "out", IdText(port.id), port.name,
                      std::to_string(port.channels), port.type, Join(PortFlagNames(port.flags))});
    PrintTable(out, rows, {false, true, false, true});
  }

  out << "\nAudio port configurations\n";
  if (info.configs.empty()) {
    out << "  none\n";
  } else {
    std::vector<Row> rows = {{"id", "name", "ports in/out", "main input", "main output"}};
    for (const ConfigSummary& c : info.configs)
      rows.push_back({IdText(c.id), c.name,
                      std::to_string(c.inputPorts) + "/" + std::to_string(c.outputPorts),
                      ChannelsText(c.hasMainInput, c.mainInputChannels, c.mainInputType),
                      ChannelsText(c.hasMainOutput, c.mainOutputChannels, c.mainOutputType)});
    PrintTable(out, rows, {true});
  }

  out << "\nParameters (the plug-in's texts; the host's range and default in brackets)\n";
  if (info.params.empty()) {
    out << "  none\n";
  } else {
    std::vector<Row> rows = {
        {"id", "name", "minimum", "maximum", "default", "value", "host range", "flags"}};
    for (const ParamSummary& p : info.params) {
      std::string name = p.info.name;
      if (p.info.module[0])
        name = std::string(p.info.module) + "/" + name;
      std::string hostRange = Short(p.info.min_value);
      hostRange.insert(hostRange.begin(), '[');
      hostRange += " .. " + Short(p.info.max_value) + ", " + Short(p.info.default_value) + "]";
      rows.push_back({IdText(p.info.id), name, p.minText, p.maxText, p.defaultText, p.valueText,
                      hostRange, Join(ParamFlagNames(p.info.flags))});
    }
    PrintTable(out, rows, {true, false, true, true, true, true});
  }
}

void PrintInfoJson(std::ostream& out, const PluginInfo& info) {
  out << "{\n";
  out << "  \"module\": {\"path\": " << Quoted(info.modulePath)
      << ", \"clap_version\": " << Quoted(VersionText(info.entryVersion)) << "},\n";
  out << "  \"descriptor\": {\n"
      << "    \"id\": " << Quoted(info.id) << ",\n"
      << "    \"name\": " << Quoted(info.name) << ",\n"
      << "    \"vendor\": " << Quoted(info.vendor) << ",\n"
      << "    \"version\": " << Quoted(info.version) << ",\n"
      << "    \"description\": " << Quoted(info.description) << ",\n"
      << "    \"url\": " << Quoted(info.url) << ",\n"
      << "    \"manual_url\": " << Quoted(info.manualUrl) << ",\n"
      << "    \"support_url\": " << Quoted(info.supportUrl) << ",\n"
      << "    \"clap_version\": " << Quoted(VersionText(info.pluginVersion)) << ",\n"
      << "    \"features\": " << StringList(info.features) << "\n"
      << "  },\n";
  out << "  \"extensions\": " << StringList(info.extensions) << ",\n";
  out << "  \"latency\": " << (info.latency ? std::to_string(*info.latency) : "null") << ",\n";
  out << "  \"tail\": " << (info.tail ? std::to_string(*info.tail) : "null") << ",\n";

  out << "  \"audio_ports\": [";
  for (size_t i = 0; i < info.ports.size(); ++i) {
    const PortSummary& p = info.ports[i];
    out << (i ? "," : "") << "\n    {\"direction\": " << Quoted(p.input ? "input" : "output")
        << ", \"id\": " << p.id << ", \"name\": " << Quoted(p.name)
        << ", \"channels\": " << p.channels << ", \"type\": " << Quoted(p.type)
        << ", \"flags\": " << StringList(PortFlagNames(p.flags)) << ", \"in_place_pair\": "
        << (p.inPlacePair == CLAP_INVALID_ID ? std::string("null") : std::to_string(p.inPlacePair))
        << "}";
  }
  out << (info.ports.empty() ? "],\n" : "\n  ],\n");

  out << "  \"configurations\": [";
  for (size_t i = 0; i < info.configs.size(); ++i) {
    const ConfigSummary& c = info.configs[i];
    auto main = [](bool present, uint32_t channels, const std::string& type) {
      if (!present)
        return std::string("null");
      return "{\"channels\": " + std::to_string(channels) + ", \"type\": " + Quoted(type) + "}";
    };
    out << (i ? "," : "") << "\n    {\"id\": " << c.id << ", \"name\": " << Quoted(c.name)
        << ", \"input_ports\": " << c.inputPorts << ", \"output_ports\": " << c.outputPorts
        << ", \"main_input\": " << main(c.hasMainInput, c.mainInputChannels, c.mainInputType)
        << ", \"main_output\": " << main(c.hasMainOutput, c.mainOutputChannels, c.mainOutputType)
        << "}";
  }
  out << (info.configs.empty() ? "],\n" : "\n  ],\n");

  out << "  \"parameters\": [";
  for (size_t i = 0; i < info.params.size(); ++i) {
    const ParamSummary& p = info.params[i];
    out << (i ? "," : "") << "\n    {\"id\": " << p.info.id << ", \"name\": " << Quoted(p.info.name)
        << ", \"module\": " << Quoted(p.info.module)
        << ", \"flags\": " << StringList(ParamFlagNames(p.info.flags))
        << ",\n     \"min\": " << Number(p.info.min_value)
        << ", \"max\": " << Number(p.info.max_value)
        << ", \"default\": " << Number(p.info.default_value) << ", \"value\": " << Number(p.value)
        << ",\n     \"texts\": {\"min\": " << Quoted(p.minText)
        << ", \"max\": " << Quoted(p.maxText) << ", \"default\": " << Quoted(p.defaultText)
        << ", \"value\": " << Quoted(p.valueText) << "}}";
  }
  out << (info.params.empty() ? "]\n" : "\n  ]\n");
  out << "}\n";
}

} // namespace kest_host
