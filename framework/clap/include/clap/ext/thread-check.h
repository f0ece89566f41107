#pragma once

#include "../plugin.h"

// Lets the plug-in check that a call arrives on the thread it is documented
// for. "main-thread" is one OS thread for the instance's life; "audio-thread"
// is a role that different OS threads may take, one at a time.

static CLAP_CONSTEXPR const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_host_thread_check {
  // [thread-safe]
  bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);

  // [thread-safe]
  bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

#ifdef __cplusplus
}
#endif
