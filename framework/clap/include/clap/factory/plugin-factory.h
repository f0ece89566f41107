#pragma once

#include "../plugin.h"

// Id for clap_plugin_entry.get_factory.
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

#ifdef __cplusplus
extern "C" {
#endif

// Lists and creates the module's plug-ins. Every call may come from any
// thread and must be quick: hosts scan with it.
typedef struct clap_plugin_factory {
  // [thread-safe]
  uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);

  // Descriptor at index, or null; owned by the module until deinit.
  // [thread-safe]
  const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
      const struct clap_plugin_factory* factory, uint32_t index);

  // A new instance, or null. host stays valid until the instance's destroy;
  // it must not be called back from here.
  // [thread-safe]
  const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

#ifdef __cplusplus
}
#endif
