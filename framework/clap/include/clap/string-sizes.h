#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Capacities (terminating zero included) of the fixed text buffers in records.
enum {
  // a name shown to the user
  CLAP_NAME_SIZE = 256,

  // a '/'-separated path such as a parameter's module; not meant for file paths
  CLAP_PATH_SIZE = 1024,
};

#ifdef __cplusplus
}
#endif
