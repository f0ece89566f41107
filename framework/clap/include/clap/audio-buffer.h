#pragma once

#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

// One audio port's channels for one process call. Exactly one of data32 and
// data64 is in use. Bit c of constant_mask says that channel c holds the same
// value in every frame; the samples are still all written, so a reader may
// ignore the mask.
typedef struct clap_audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency; // to or from the audio interface, in frames
  uint64_t constant_mask;
} clap_audio_buffer_t;

#ifdef __cplusplus
}
#endif
