#pragma once

#include "fixedpoint.h"
#include "id.h"
#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

// Every event starts with this header; size covers the whole event, so an
// event can be copied byte for byte.
typedef struct clap_event_header {
  uint32_t size;     // bytes of the whole event, header included
  uint32_t time;     // frame offset inside the current block
  uint16_t space_id; // namespace of type
  uint16_t type;     // one of the CLAP_EVENT_* values for the core space
  uint32_t flags;    // clap_event_flags
} clap_event_header_t;

// Namespace of the event types below.
static const CLAP_CONSTEXPR uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags {
  // caused by a person right now (a knob being turned, a key being played)
  CLAP_EVENT_IS_LIVE = 1 << 0,

  // the host should not record this change as automation
  CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Event types of the core space.
enum {
  CLAP_EVENT_NOTE_ON = 0,    // clap_event_note
  CLAP_EVENT_NOTE_OFF = 1,   // clap_event_note
  CLAP_EVENT_NOTE_CHOKE = 2, // clap_event_note
  CLAP_EVENT_NOTE_END = 3,   // clap_event_note, plug-in to host

  CLAP_EVENT_NOTE_EXPRESSION = 4, // clap_event_note_expression

  CLAP_EVENT_PARAM_VALUE = 5, // clap_event_param_value
  CLAP_EVENT_PARAM_MOD = 6,   // clap_event_param_mod

  // bracket a user's adjustment of one parameter; clap_event_param_gesture
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,

  CLAP_EVENT_TRANSPORT = 9,   // clap_event_transport
  CLAP_EVENT_MIDI = 10,       // clap_event_midi
  CLAP_EVENT_MIDI_SYSEX = 11, // clap_event_midi_sysex
  CLAP_EVENT_MIDI2 = 12,      // clap_event_midi2
};

// Notes and voices are addressed by (port, channel, key, note id); -1 in any
// of them is a wildcard.
typedef struct clap_event_note {
  clap_event_header_t header;

  int32_t note_id;    // host's note id, or -1
  int16_t port_index; // note port, or -1
  int16_t channel;    // 0..15, or -1
  int16_t key;        // 0..127, or -1
  double velocity;    // 0..1
} clap_event_note_t;

enum {
  CLAP_NOTE_EXPRESSION_VOLUME = 0,     // 0 < x <= 4, gain 20 * log(x)
  CLAP_NOTE_EXPRESSION_PAN = 1,        // 0 left, 0.5 centre, 1 right
  CLAP_NOTE_EXPRESSION_TUNING = 2,     // semitones, -120..120
  CLAP_NOTE_EXPRESSION_VIBRATO = 3,    // 0..1
  CLAP_NOTE_EXPRESSION_EXPRESSION = 4, // 0..1
  CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5, // 0..1
  CLAP_NOTE_EXPRESSION_PRESSURE = 6,   // 0..1
};
typedef int32_t clap_note_expression;

typedef struct clap_event_note_expression {
  clap_event_header_t header;

  clap_note_expression expression_id;

  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;

  double value;
} clap_event_note_expression_t;

typedef struct clap_event_param_value {
  clap_event_header_t header;

  clap_id param_id; // clap_param_info.id
  void* cookie;     // clap_param_info.cookie, or null

  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;

  double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
  clap_event_header_t header;

  clap_id param_id;
  void* cookie;

  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;

  double amount; // added to the parameter's value
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture {
  clap_event_header_t header;

  clap_id param_id;
} clap_event_param_gesture_t;

// Which fields of clap_event_transport hold information.
enum clap_transport_flags {
  CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// Song position and tempo: at frame 0 through clap_process.transport, and
// inside a block as an event when the host is sample accurate.
typedef struct clap_event_transport {
  clap_event_header_t header;

  uint32_t flags; // clap_transport_flags

  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;

  double tempo;     // beats per minute
  double tempo_inc; // tempo change per frame until the next transport event

  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;

  clap_beattime bar_start; // position where the current bar began
  int32_t bar_number;      // the bar at position 0 is bar 0

  uint16_t tsig_num;
  uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
  clap_event_header_t header;

  uint16_t port_index;
  uint8_t data[3];
} clap_event_midi_t;

// buffer lives only as long as the process call (or try_push) that carries it.
typedef struct clap_event_midi_sysex {
  clap_event_header_t header;

  uint16_t port_index;
  const uint8_t* buffer;
  uint32_t size;
} clap_event_midi_sysex_t;

typedef struct clap_event_midi2 {
  clap_event_header_t header;

  uint16_t port_index;
  uint32_t data[4];
} clap_event_midi2_t;

// Events from the host, sorted by time. The list owns its events.
typedef struct clap_input_events {
  void* ctx; // the list's own

  uint32_t(CLAP_ABI* size)(const struct clap_input_events* list);

  const clap_event_header_t*(CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// Events to the host, pushed in time order. The host copies each event;
// false means it could not take it.
typedef struct clap_output_events {
  void* ctx; // the list's own

  bool(CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

#ifdef __cplusplus
}
#endif
