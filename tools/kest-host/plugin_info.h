#pragma once

// Everything kest-host info reports about a plug-in, gathered through the
// ABI from one instance.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <clap/clap.h>

namespace kest_host {

class ClapModule;
class PluginInstance;

struct PortSummary {
  bool input = true;
  clap_id id = CLAP_INVALID_ID;
  std::string name;
  uint32_t flags = 0;
  uint32_t channels = 0;
  std::string type;
  clap_id inPlacePair = CLAP_INVALID_ID;
};

struct ConfigSummary {
  clap_id id = CLAP_INVALID_ID;
  std::string name;
  uint32_t inputPorts = 0, outputPorts = 0;
  bool hasMainInput = false, hasMainOutput = false;
  uint32_t mainInputChannels = 0, mainOutputChannels = 0;
  std::string mainInputType, mainOutputType;
};

struct ParamSummary {
  clap_param_info info{};
  double value = 0.0; // get_value, host domain
  std::string minText, maxText, defaultText, valueText;
};

struct PluginInfo {
  std::string modulePath;
  clap_version entryVersion{};
  clap_version pluginVersion{};
  std::string id, name, vendor, url, manualUrl, supportUrl, version, description;
  std::vector<std::string> features;
  std::vector<std::string> extensions;
  std::vector<PortSummary> ports;
  std::vector<ConfigSummary> configs;
  double probeRate = 48000.0;
  uint32_t probeBlock = 512;
  std::optional<uint32_t> latency, tail; // while active at probeRate
  std::vector<ParamSummary> params;
};

// [main thread, instance inactive] Leaves the instance inactive.
PluginInfo GatherPluginInfo(const ClapModule& module, PluginInstance& instance);

// {"main", "64-bit", "prefers 64-bit", "common sample size"}
std::vector<std::string> PortFlagNames(uint32_t flags);
// {"automatable", "requires process"}
std::vector<std::string> ParamFlagNames(uint32_t flags);

} // namespace kest_host
