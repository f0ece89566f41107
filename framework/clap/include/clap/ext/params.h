#pragma once

#include "../plugin.h"
#include "../string-sizes.h"

// Parameters: the plug-in describes them and converts values to and from
// text; values travel as CLAP_EVENT_PARAM_VALUE events in process or flush,
// edits by the user wrapped in gesture begin/end events.

static CLAP_CONSTEXPR const char CLAP_EXT_PARAMS[] = "clap.params";

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CLAP_PARAM_IS_STEPPED = 1 << 0,  // integer values; doubles are truncated
  CLAP_PARAM_IS_PERIODIC = 1 << 1, // wraps around, like a phase
  CLAP_PARAM_IS_HIDDEN = 1 << 2,   // not in use at the moment: do not show
  CLAP_PARAM_IS_READONLY = 1 << 3, // the host may not change it
  CLAP_PARAM_IS_BYPASS = 1 << 4,   // the one bypass switch; implies stepped

  // the host may record and play back automation of it
  CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
  CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
  CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
  CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
  CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,

  // accepts CLAP_EVENT_PARAM_MOD
  CLAP_PARAM_IS_MODULATABLE = 1 << 10,
  CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
  CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
  CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
  CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,

  // changes must go through process while active, since they alter the output
  CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,

  // a list of named values; requires CLAP_PARAM_IS_STEPPED
  CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

// One parameter as the host sees it. Values are plain (not normalized) and finite.
typedef struct clap_param_info {
  clap_id id; // stable across versions and sessions

  clap_param_info_flags flags;

  // Handed back in events for this parameter, or null: a shortcut for the plug-in.
  void* cookie;

  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE]; // '/'-separated group, may be empty

  double min_value;
  double max_value;
  double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
  // [main-thread]
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);

  // [main-thread]
  bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                           clap_param_info_t* param_info);

  // [main-thread]
  bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);

  // Writes a zero-terminated UTF-8 text for value into out_buffer.
  // [main-thread]
  bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                char* out_buffer, uint32_t out_buffer_capacity);

  // Reads a zero-terminated UTF-8 text into a value.
  // [main-thread]
  bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                                const char* param_value_text, double* out_value);

  // Exchange parameter events without audio; never concurrent with process.
  // [active ? audio-thread : main-thread]
  void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                        const clap_output_events_t* out);
} clap_plugin_params_t;

enum {
  CLAP_PARAM_RESCAN_VALUES = 1 << 0, // values changed (a preset was loaded, ...)
  CLAP_PARAM_RESCAN_TEXT = 1 << 1,   // value texts changed
  CLAP_PARAM_RESCAN_INFO = 1 << 2,   // names, modules, periodic/hidden flags changed
  CLAP_PARAM_RESCAN_ALL = 1 << 3,    // everything; only while deactivated
};
typedef uint32_t clap_param_rescan_flags;

enum {
  CLAP_PARAM_CLEAR_ALL = 1 << 0,
  CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
  CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
  // [main-thread]
  void(CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);

  // Forget references to a parameter.
  // [main-thread]
  void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);

  // Ask for a clap_plugin_params.flush or a process call soon.
  // [thread-safe, !audio-thread]
  void(CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

#ifdef __cplusplus
}
#endif
