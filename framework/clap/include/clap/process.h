#pragma once

#include "audio-buffer.h"
#include "events.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result of clap_plugin.process.
enum {
  CLAP_PROCESS_ERROR = 0,                 // failed: the outputs are garbage
  CLAP_PROCESS_CONTINUE = 1,              // keep calling
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2, // keep calling while the output is not silent
  CLAP_PROCESS_TAIL = 3,                  // keep calling for the length of the tail extension
  CLAP_PROCESS_SLEEP = 4,                 // nothing to do until new events or input
};
typedef int32_t clap_process_status;

// One block. Every pointer in here is valid only during the process call.
typedef struct clap_process {
  // Frame counter that grows by at least frames_count per call; -1 when unknown.
  int64_t steady_time;

  uint32_t frames_count;

  // Transport at frame 0, or null for a free-running host.
  const clap_event_transport_t* transport;

  // One buffer per audio port, in the order of the audio-ports extension.
  const clap_audio_buffer_t* audio_inputs;
  clap_audio_buffer_t* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;

  const clap_input_events_t* in_events;
  const clap_output_events_t* out_events;
} clap_process_t;

#ifdef __cplusplus
}
#endif
