#pragma once

#include "../plugin.h"
#include "../string-sizes.h"

// The plug-in's audio inputs and outputs. A plug-in without this extension
// has none. Ports may change only while deactivated.

static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static CLAP_CONSTEXPR const char CLAP_PORT_MONO[] = "mono";
static CLAP_CONSTEXPR const char CLAP_PORT_STEREO[] = "stereo";

#ifdef __cplusplus
extern "C" {
#endif

enum {
  // the one main port of its direction; must be at index 0
  CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,

  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,

  // all ports with this flag use the same sample size (all 32 or all 64 bits)
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
  clap_id id; // stable; inputs and outputs may share ids
  char name[CLAP_NAME_SIZE];

  uint32_t flags;
  uint32_t channel_count;

  // CLAP_PORT_MONO, CLAP_PORT_STEREO, ...; null or empty when unspecified
  const char* port_type;

  // output (or input) port that may share this port's buffer, or CLAP_INVALID_ID
  clap_id in_place_pair;
} clap_audio_port_info_t;

// Queried while deactivated.
typedef struct clap_plugin_audio_ports {
  // [main-thread]
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);

  // [main-thread]
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                      clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

enum {
  CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
  CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,         // only while deactivated
  CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2, // only while deactivated
  CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,     // only while deactivated
  CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4, // only while deactivated
  CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,          // only while deactivated
};

typedef struct clap_host_audio_ports {
  // [main-thread]
  bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);

  // [main-thread]
  void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

#ifdef __cplusplus
}
#endif
