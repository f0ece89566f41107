#pragma once

#include "host.h"
#include "plugin-features.h"
#include "private/macros.h"
#include "process.h"

#ifdef __cplusplus
extern "C" {
#endif

// What the host shows and indexes before creating an instance. id and name
// are mandatory; the other texts may be null but are better left blank.
typedef struct clap_plugin_descriptor {
  clap_version_t clap_version; // CLAP_VERSION

  const char* id; // reverse-domain, unique to the plug-in
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;

  // Null-terminated list of keywords, see plugin-features.h.
  const char* const* features;
} clap_plugin_descriptor_t;

// One plug-in instance. The thread and state each call may come in is noted
// in brackets.
typedef struct clap_plugin {
  const clap_plugin_descriptor_t* desc;

  void* plugin_data; // the plug-in's own

  // After creation; on false the host destroys the instance.
  // [main-thread]
  bool(CLAP_ABI* init)(const struct clap_plugin* plugin);

  // [main-thread & !active]
  void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);

  // Allocate and prepare for this sample rate and block sizes in
  // [min_frames_count, max_frames_count].
  // [main-thread & !active]
  bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                           uint32_t min_frames_count, uint32_t max_frames_count);
  // [main-thread & active]
  void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);

  // [audio-thread & active & !processing]
  bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);

  // [audio-thread & active & processing]
  void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);

  // Clear all processing state; parameter values stay.
  // [audio-thread & active]
  void(CLAP_ABI* reset)(const struct clap_plugin* plugin);

  // [audio-thread & active & processing]
  clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin,
                                         const clap_process_t* process);

  // A plug-in extension by id, or null; valid until destroy.
  // [thread-safe]
  const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);

  // Answer to clap_host.request_callback.
  // [main-thread]
  void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

#ifdef __cplusplus
}
#endif
