#pragma once

#include "version.h"

#ifdef __cplusplus
extern "C" {
#endif

// The host as a plug-in instance sees it. It must outlive the instance.
typedef struct clap_host {
  clap_version_t clap_version; // CLAP_VERSION of the host

  void* host_data; // the host's own

  // name and version are mandatory
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;

  // A host extension by id, or null. Not before clap_plugin.init.
  // [thread-safe]
  const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);

  // Ask for deactivate + activate, at the host's convenience.
  // [thread-safe]
  void(CLAP_ABI* request_restart)(const struct clap_host* host);

  // Ask to be activated and processed.
  // [thread-safe]
  void(CLAP_ABI* request_process)(const struct clap_host* host);

  // Ask for a later clap_plugin.on_main_thread call.
  // [thread-safe]
  void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}
#endif
