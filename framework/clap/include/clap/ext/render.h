#pragma once

#include "../plugin.h"

// Whether the plug-in runs under real-time pressure (playback) or not (bounce).

static CLAP_CONSTEXPR const char CLAP_EXT_RENDER[] = "clap.render";

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CLAP_RENDER_REALTIME = 0, // the default
  CLAP_RENDER_OFFLINE = 1,  // no deadline: costlier processing is allowed
};
typedef int32_t clap_plugin_render_mode;

typedef struct clap_plugin_render {
  // True when the plug-in can only run in real time (hardware proxies).
  // [main-thread]
  bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);

  // [main-thread]
  bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

#ifdef __cplusplus
}
#endif
