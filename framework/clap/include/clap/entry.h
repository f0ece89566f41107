#pragma once

#include "private/macros.h"
#include "version.h"

#ifdef __cplusplus
extern "C" {
#endif

// The one symbol a host looks up in a module. init and deinit come in
// matched pairs but may be repeated, so both must tolerate a second call.
typedef struct clap_plugin_entry {
  clap_version_t clap_version; // CLAP_VERSION

  // plugin_path: the module's file (bundle on macOS). False leaves the
  // module unusable; the host must not call deinit then.
  bool(CLAP_ABI* init)(const char* plugin_path);

  // Release what init built; init may follow again.
  void(CLAP_ABI* deinit)(void);

  // A factory by id (CLAP_PLUGIN_FACTORY_ID, ...), or null. Not freed by the caller.
  // [thread-safe]
  const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;

#ifdef __cplusplus
}
#endif
