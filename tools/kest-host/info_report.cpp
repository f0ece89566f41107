/*
 * Writes a PluginInfo to a stream in two forms: tables for reading and one JSON object for
 * programs. Both go through general facts, ports, configurations and parameters in that order. The
 * table form collects rows of finished strings, leaves their layout to PrintTable and drops
 * several fields when they are empty. The JSON form writes straight to the stream and keeps its
 * keys even when a value is absent, so its commas and brackets are placed by hand.
 */
#include "info_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "parameter_texts.h"
#include "report_text.h"

namespace kest_host {

namespace {

// The separator goes in only once there is text before it: "a" and "b" give "a, b", and an empty
// list gives an empty string. An empty first part therefore leaves no leading separator.
std::string Join(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty())
      text += separator;
    text += part;
  }
  return text;
}

// Major 1, minor 2 and revision 3 give "1.2.3".
std::string VersionText(const clap_version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// Six significant digits are enough to read; JSON carries the exact values.
std::string Short(double value) {
  // The longest results, such as "-1.23457e+308", take 13 characters, so 32 bytes are ample.
  // 0.1234567 becomes "0.123457" and 1234567 becomes "1.23457e+06".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// CLAP reserves CLAP_INVALID_ID for "no id"; as a number it would read 4294967295.
std::string IdText(clap_id id) {
  return id == CLAP_INVALID_ID ? std::string("none") : std::to_string(id);
}

// The present flag alone decides on "none"; channels and type are then ignored. Two channels of
// type "stereo" give "2 ch stereo", and with an empty type just "2 ch".
std::string ChannelsText(bool present, uint32_t channels, const std::string& type) {
  if (!present)
    return "none";
  std::string text = std::to_string(channels) + " ch";
  if (!type.empty())
    text += " " + type;
  return text;
}

// Builds a JSON array on one line, "[]" when there are no items. No quotes are added here, so
// JsonString has to supply them.
std::string StringList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i)
    text += (i ? ", " : "") + JsonString(items[i]);
  return text + "]";
}

} // namespace

void PrintInfoTable(std::ostream& out, const PluginInfo& info) {
  out << info.name << ' ' << info.version << " by " << info.vendor << '\n';
  if (!info.description.empty())
    out << "  " << info.description << '\n';
  out << '\n';
  // These four rows are printed even when their value is empty; the ones appended below appear
  // only when there is something to show.
  std::vector<TableRow> about = {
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
  // Tests for presence, not for zero: a reported latency of 0 still gets its row. The rate is
  // named because a latency in samples can depend on it.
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
    // The first row is the header, and the cells pushed below must keep its order.
    std::vector<TableRow> rows = {{"", "id", "name", "channels", "type", "flags"}};
    for (const PortSummary& port : info.ports)
      rows.push_back({port.input ? "in" : "out", IdText(port.id), port.name,
                      std::to_string(port.channels), port.type, Join(PortFlagNames(port.flags))});
    // The flags go by column and are true for the numeric ones, id and channels. They stop before
    // type and flags, so a new column further left means shifting them too.
    PrintTable(out, rows, {false, true, false, true});
  }

  out << "\nAudio port configurations\n";
  if (info.configs.empty()) {
    out << "  none\n";
  } else {
    // One input port and two output ports show as "1/2" in the third column.
    std::vector<TableRow> rows = {{"id", "name", "ports in/out", "main input", "main output"}};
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
    std::vector<TableRow> rows = {
        {"id", "name", "minimum", "maximum", "default", "value", "host range", "flags"}};
    for (const ParamSummary& p : info.params) {
      std::string name = p.info.name;
      // The module is a fixed character array, so a zero first character means it is empty. Module
      // "Osc" and name "Pitch" are shown as "Osc/Pitch".
      if (p.info.module[0])
        name = std::string(p.info.module) + "/" + name;
      // With minimum 0, maximum 1 and default 0.5 the text grows from "0" to "[0" and then to "[0
      // .. 1, 0.5]".
      std::string hostRange = Short(p.info.min_value);
      hostRange.insert(hostRange.begin(), '[');
      hostRange += " .. " + Short(p.info.max_value) + ", " + Short(p.info.default_value) + "]";
      rows.push_back({IdText(p.info.id), name, p.minText, p.maxText, p.defaultText, p.valueText,
                      hostRange, Join(ParamFlagNames(p.info.flags))});
    }
    PrintTable(out, rows, {true, false, true, true, true, true});
  }
}

// Ids of ports, configurations and parameters go out as bare numbers, even where the table would
// say "none"; only in_place_pair turns CLAP_INVALID_ID into null.
void PrintInfoJson(std::ostream& out, const PluginInfo& info) {
  out << "{\n";
  out << "  \"module\": {\"path\": " << JsonString(info.modulePath)
      << ", \"clap_version\": " << JsonString(VersionText(info.entryVersion)) << "},\n";
  out << "  \"descriptor\": {\n"
      << "    \"id\": " << JsonString(info.id) << ",\n"
      << "    \"name\": " << JsonString(info.name) << ",\n"
      << "    \"vendor\": " << JsonString(info.vendor) << ",\n"
      << "    \"version\": " << JsonString(info.version) << ",\n"
      << "    \"description\": " << JsonString(info.description) << ",\n"
      << "    \"url\": " << JsonString(info.url) << ",\n"
      << "    \"manual_url\": " << JsonString(info.manualUrl) << ",\n"
      << "    \"support_url\": " << JsonString(info.supportUrl) << ",\n"
      << "    \"clap_version\": " << JsonString(VersionText(info.pluginVersion)) << ",\n"
      << "    \"features\": " << StringList(info.features) << "\n"
      << "  },\n";
  out << "  \"extensions\": " << StringList(info.extensions) << ",\n";
  // Null means that no value was reported, which keeps it apart from a latency of 0.
  out << "  \"latency\": " << (info.latency ? std::to_string(*info.latency) : "null") << ",\n";
  out << "  \"tail\": " << (info.tail ? std::to_string(*info.tail) : "null") << ",\n";

  out << "  \"audio_ports\": [";
  // The comma is written before each element but the first, since JSON allows none after the last.
  for (size_t i = 0; i < info.ports.size(); ++i) {
    const PortSummary& p = info.ports[i];
    out << (i ? "," : "") << "\n    {\"direction\": " << JsonString(p.input ? "input" : "output")
        << ", \"id\": " << p.id << ", \"name\": " << JsonString(p.name)
        << ", \"channels\": " << p.channels << ", \"type\": " << JsonString(p.type)
        << ", \"flags\": " << StringList(PortFlagNames(p.flags)) << ", \"in_place_pair\": "
        << (p.inPlacePair == CLAP_INVALID_ID ? std::string("null") : std::to_string(p.inPlacePair))
        << "}";
  }
  // An empty list closes on the line that opened it, as "[]"; otherwise the bracket gets a line of
  // its own.
  out << (info.ports.empty() ? "],\n" : "\n  ],\n");

  out << "  \"configurations\": [";
  for (size_t i = 0; i < info.configs.size(); ++i) {
    const ConfigSummary& c = info.configs[i];
    // Both returns must have the same type for the lambda's result to be deduced, so "null" is
    // made a std::string. Two channels of type "stereo" give {"channels": 2, "type": "stereo"}.
    auto main = [](bool present, uint32_t channels, const std::string& type) {
      if (!present)
        return std::string("null");
      return "{\"channels\": " + std::to_string(channels) + ", \"type\": " + JsonString(type) + "}";
    };
    out << (i ? "," : "") << "\n    {\"id\": " << c.id << ", \"name\": " << JsonString(c.name)
        << ", \"input_ports\": " << c.inputPorts << ", \"output_ports\": " << c.outputPorts
        << ", \"main_input\": " << main(c.hasMainInput, c.mainInputChannels, c.mainInputType)
        << ", \"main_output\": " << main(c.hasMainOutput, c.mainOutputChannels, c.mainOutputType)
        << "}";
  }
  out << (info.configs.empty() ? "],\n" : "\n  ],\n");

  out << "  \"parameters\": [";
  for (size_t i = 0; i < info.params.size(); ++i) {
    const ParamSummary& p = info.params[i];
    // The numbers go through JsonNumber because a plain << of a double keeps only six significant
    // digits by default. The texts object holds the plug-in's wording for the same four values.
    out << (i ? "," : "") << "\n    {\"id\": " << p.info.id
        << ", \"name\": " << JsonString(p.info.name)
        << ", \"module\": " << JsonString(p.info.module)
        << ", \"flags\": " << StringList(ParamFlagNames(p.info.flags))
        << ",\n     \"min\": " << JsonNumber(p.info.min_value)
        << ", \"max\": " << JsonNumber(p.info.max_value)
        << ", \"default\": " << JsonNumber(p.info.default_value)
        << ", \"value\": " << JsonNumber(p.value)
        << ",\n     \"texts\": {\"min\": " << JsonString(p.minText)
        << ", \"max\": " << JsonString(p.maxText) << ", \"default\": " << JsonString(p.defaultText)
        << ", \"value\": " << JsonString(p.valueText) << "}}";
  }
  // This is the object's last member, so no comma follows the bracket as it does for the lists
  // above; a member added after it needs one here.
  out << (info.params.empty() ? "]\n" : "\n  ]\n");
  out << "}\n";
}

} // namespace kest_host
