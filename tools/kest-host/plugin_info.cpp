/*
 * Builds a description of one plug-in by questioning a live instance through its CLAP tables.
 * GatherPluginInfo copies the descriptor first, then probes extension ids, then walks ports, port
 * configurations and parameters, each only when the instance kept the matching extension record.
 * Latency and tail come last because they need a short activation, which is undone before
 * returning. The flag functions at the end turn bit masks into words and need no instance.
 */
#include "plugin_info.h"

#include <cstring>
#include <utility>

#include "clap_module.h"
#include "parameter_texts.h"
#include "plugin_instance.h"

namespace kest_host {

namespace {

// Extensions worth naming in a report: those of the ABI headers and the
// common stable ones beside them.
constexpr const char* kKnownExtensions[] = {
    CLAP_EXT_AUDIO_PORTS,
    CLAP_EXT_AUDIO_PORTS_CONFIG,
    CLAP_EXT_PARAMS,
    CLAP_EXT_STATE,
    CLAP_EXT_LATENCY,
    CLAP_EXT_TAIL,
    CLAP_EXT_RENDER,
    CLAP_EXT_GUI,
    CLAP_EXT_TIMER_SUPPORT,
    CLAP_EXT_POSIX_FD_SUPPORT,
    "clap.note-ports",
    "clap.thread-pool",
    "clap.preset-load",
    "clap.remote-controls",
    "clap.voice-info",
    "clap.note-name",
    "clap.audio-ports-activation",
    CLAP_EXT_AUDIO_PORTS_CONFIG_INFO,
};

// Optional C strings may be null, and building a std::string from a null pointer is undefined, so
// null becomes an empty string.
std::string Text(const char* text) {
  return text ? text : "";
}

// For fixed-size character arrays: strnlen stops at the array's end, so a name that fills it
// without a terminator is still read within bounds.
std::string Bounded(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

void AddFlag(std::vector<std::string>& names, uint32_t flags, uint32_t bit, const char* name) {
  if (flags & bit)
    names.emplace_back(name);
}

} // namespace

PluginInfo GatherPluginInfo(const ClapModule& module, PluginInstance& instance) {
  PluginInfo info;
  info.modulePath = module.Path();
  info.entryVersion = module.Entry()->clap_version;

  // The descriptor carried by the instance wins; the module's one stands in when that pointer is
  // null.
  const clap_plugin_descriptor* d =
      instance.Plugin()->desc ? instance.Plugin()->desc : module.Descriptor();
  info.pluginVersion = d->clap_version;
  info.id = Text(d->id);
  info.name = Text(d->name);
  info.vendor = Text(d->vendor);
  info.url = Text(d->url);
  info.manualUrl = Text(d->manual_url);
  info.supportUrl = Text(d->support_url);
  info.version = Text(d->version);
  info.description = Text(d->description);
  // The feature list ends with a null pointer; a null list simply yields no features.
  for (const char* const* feature = d->features; feature && *feature; ++feature)
    info.features.emplace_back(*feature);

  // Extensions are asked for by id here rather than through the instance's accessors, so one that
  // PluginInstance dropped for a missing function is still listed.
  const clap_plugin* plugin = instance.Plugin();
  for (const char* id : kKnownExtensions)
    if (plugin->get_extension && plugin->get_extension(plugin, id))
      info.extensions.emplace_back(id);

  if (const clap_plugin_audio_ports* ports = instance.AudioPorts()) {
    for (bool input : {true, false}) {
      const uint32_t count = ports->count(plugin, input);
      for (uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info port{};
        // A port the plug-in fails to describe is skipped, so the list can be shorter than count
        // and positions in it need not match port indexes.
        if (!ports->get(plugin, i, input, &port))
          continue;
        info.ports.push_back({input, port.id, Bounded(port.name, sizeof port.name), port.flags,
                              port.channel_count, Text(port.port_type), port.in_place_pair});
      }
    }
  }

  if (const clap_plugin_audio_ports_config* configs = instance.PortsConfig()) {
    const uint32_t count = configs->count(plugin);
    for (uint32_t i = 0; i < count; ++i) {
      clap_audio_ports_config config{};
      if (!configs->get(plugin, i, &config))
        continue;
      ConfigSummary summary;
      summary.id = config.id;
      summary.name = Bounded(config.name, sizeof config.name);
      summary.inputPorts = config.input_port_count;
      summary.outputPorts = config.output_port_count;
      summary.hasMainInput = config.has_main_input;
      summary.hasMainOutput = config.has_main_output;
      summary.mainInputChannels = config.main_input_channel_count;
      summary.mainOutputChannels = config.main_output_channel_count;
      summary.mainInputType = Text(config.main_input_port_type);
      summary.mainOutputType = Text(config.main_output_port_type);
      info.configs.push_back(std::move(summary));
    }
  }

  if (const clap_plugin_params* params = instance.Params()) {
    const uint32_t count = params->count(plugin);
    for (uint32_t i = 0; i < count; ++i) {
      ParamSummary summary;
      if (!params->get_info(plugin, i, &summary.info))
        continue;
      clap_param_info& p = summary.info;
      // Forces a terminator into both fixed arrays, since the record is kept as it is; a text that
      // fills its array loses its last character.
      p.name[sizeof p.name - 1] = '\0';
      p.module[sizeof p.module - 1] = '\0';
      // When the plug-in will not give the current value, the default takes its place, so value
      // and valueText are filled either way.
      if (!params->get_value(plugin, p.id, &summary.value))
        summary.value = p.default_value;
      summary.minText = ValueText(instance, p.id, p.min_value);
      summary.maxText = ValueText(instance, p.id, p.max_value);
      summary.defaultText = ValueText(instance, p.id, p.default_value);
      summary.valueText = ValueText(instance, p.id, summary.value);
      info.params.push_back(std::move(summary));
    }
  }

  // Latency may only be asked while active; a plug-in that will not activate
  // here still gets the rest of its report.
  if ((instance.Latency() || instance.Tail()) &&
      instance.TryActivate(info.probeRate, 1, info.probeBlock)) {
    // The probe ran at the defaults in PluginInfo, 48000 Hz with blocks of 1 to 512 frames. If
    // activation is refused, both optionals stay empty, which differs from a reported 0.
    if (instance.Latency())
      info.latency = instance.Latency()->get(plugin);
    if (instance.Tail())
      info.tail = instance.Tail()->get(plugin);
    instance.Deactivate();
    // Serves a callback the plug-in may have requested while it was active, once it is inactive
    // again.
    instance.ServiceMainThread();
  }
  return info;
}

std::vector<std::string> PortFlagNames(uint32_t flags) {
  std::vector<std::string> text;
  // The words follow the order of these calls. Bits without a call here are dropped silently, and
  // a mask of 0 gives an empty list.
  AddFlag(text, flags, CLAP_AUDIO_PORT_IS_MAIN, "main");
  AddFlag(text, flags, CLAP_AUDIO_PORT_SUPPORTS_64BITS, "64-bit");
  AddFlag(text, flags, CLAP_AUDIO_PORT_PREFERS_64BITS, "prefers 64-bit");
  AddFlag(text, flags, CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, "common sample size");
  return text;
}

std::vector<std::string> ParamFlagNames(uint32_t flags) {
  std::vector<std::string> text;
  AddFlag(text, flags, CLAP_PARAM_IS_STEPPED, "stepped");
  AddFlag(text, flags, CLAP_PARAM_IS_PERIODIC, "periodic");
  AddFlag(text, flags, CLAP_PARAM_IS_HIDDEN, "hidden");
  AddFlag(text, flags, CLAP_PARAM_IS_READONLY, "read-only");
  AddFlag(text, flags, CLAP_PARAM_IS_BYPASS, "bypass");
  AddFlag(text, flags, CLAP_PARAM_IS_AUTOMATABLE, "automatable");
  AddFlag(text, flags, CLAP_PARAM_IS_MODULATABLE, "modulatable");
  AddFlag(text, flags, CLAP_PARAM_REQUIRES_PROCESS, "requires process");
  AddFlag(text, flags, CLAP_PARAM_IS_ENUM, "enum");
  return text;
}

} // namespace kest_host
