#pragma once

#include "../plugin.h"
#include "../string-sizes.h"
#include "audio-ports.h"

// Named port layouts (mono, stereo, ...) the host may offer in a menu and
// select while the plug-in is deactivated.

static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] =
    "clap.audio-ports-config-info/1";

// Earlier id of the same interface.
static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] =
    "clap.audio-ports-config-info/draft-0";

#ifdef __cplusplus
extern "C" {
#endif

// Outline of one layout: the port counts and the two main ports.
typedef struct clap_audio_ports_config {
  clap_id id;
  char name[CLAP_NAME_SIZE];

  uint32_t input_port_count;
  uint32_t output_port_count;

  bool has_main_input;
  uint32_t main_input_channel_count;
  const char* main_input_port_type;

  bool has_main_output;
  uint32_t main_output_channel_count;
  const char* main_output_port_type;
} clap_audio_ports_config_t;

// Queried while deactivated.
typedef struct clap_plugin_audio_ports_config {
  // [main-thread]
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);

  // [main-thread]
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index,
                      clap_audio_ports_config_t* config);

  // Make config_id current; the host then reads the audio ports again.
  // [main-thread & plugin-deactivated]
  bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

// Full port details of any layout, without selecting it.
typedef struct clap_plugin_audio_ports_config_info {
  // Current layout's id, or CLAP_INVALID_ID when it is none of the list.
  // [main-thread]
  clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);

  // [main-thread]
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index,
                      bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;

typedef struct clap_host_audio_ports_config {
  // [main-thread]
  void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

#ifdef __cplusplus
}
#endif
