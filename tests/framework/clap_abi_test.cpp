// The CLAP declarations against the published 1.2.10 ABI: record sizes and
// field offsets on x86-64 (the same under the SysV and the Windows x64 ABI,
// since no record holds a long), function signatures, constants and
// identifier strings. A wrong field here is a crash inside a real host, so
// every number below was worked out by hand from the published layouts.

#include <clap/clap.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// The checks run at compile time, so a mismatch stops the build; the stringised type in the
// message tells which record is wrong.
#define KEST_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), "sizeof " #type)
// Field offsets are checked besides sizes because two swapped members of equal width would leave
// the size unchanged.
#define KEST_AT(type, field, bytes)                                                                \
  static_assert(offsetof(type, field) == (bytes), "offsetof " #type "." #field)

#if defined(__x86_64__) || defined(_M_X64)

// --- version, entry, factory, descriptor ---
KEST_SIZE(clap_version_t, 12);
// Three 32-bit numbers without padding, 12 bytes in all. Records that start with a version and go
// on with a pointer therefore need 4 bytes of padding, which puts that pointer at 16.
KEST_AT(clap_version_t, minor, 4);
KEST_AT(clap_version_t, revision, 8);

// The version takes 12 bytes and 4 are padding; three pointers from 16 on end at 40.
KEST_SIZE(clap_plugin_entry_t, 40);
KEST_AT(clap_plugin_entry_t, init, 16);
KEST_AT(clap_plugin_entry_t, deinit, 24);
KEST_AT(clap_plugin_entry_t, get_factory, 32);

// Three function pointers of 8 bytes each, with no version in front.
KEST_SIZE(clap_plugin_factory_t, 24);
KEST_AT(clap_plugin_factory_t, get_plugin_count, 0);
KEST_AT(clap_plugin_factory_t, get_plugin_descriptor, 8);
KEST_AT(clap_plugin_factory_t, create_plugin, 16);

// Version and padding take 16 bytes, then nine pointers follow: 16 + 9 * 8 = 88.
KEST_SIZE(clap_plugin_descriptor_t, 88);
KEST_AT(clap_plugin_descriptor_t, id, 16);
KEST_AT(clap_plugin_descriptor_t, name, 24);
KEST_AT(clap_plugin_descriptor_t, vendor, 32);
KEST_AT(clap_plugin_descriptor_t, url, 40);
KEST_AT(clap_plugin_descriptor_t, manual_url, 48);
KEST_AT(clap_plugin_descriptor_t, support_url, 56);
KEST_AT(clap_plugin_descriptor_t, version, 64);
KEST_AT(clap_plugin_descriptor_t, description, 72);
KEST_AT(clap_plugin_descriptor_t, features, 80);

// --- plug-in and host records ---
KEST_SIZE(clap_plugin_t, 96);
// Twelve pointers make up the 96 bytes. Calls go through these slots by position, so a reordered
// member would make the host call a different function; each slot is pinned for that reason.
KEST_AT(clap_plugin_t, desc, 0);
KEST_AT(clap_plugin_t, plugin_data, 8);
KEST_AT(clap_plugin_t, init, 16);
KEST_AT(clap_plugin_t, destroy, 24);
KEST_AT(clap_plugin_t, activate, 32);
KEST_AT(clap_plugin_t, deactivate, 40);
KEST_AT(clap_plugin_t, start_processing, 48);
KEST_AT(clap_plugin_t, stop_processing, 56);
KEST_AT(clap_plugin_t, reset, 64);
KEST_AT(clap_plugin_t, process, 72);
KEST_AT(clap_plugin_t, get_extension, 80);
KEST_AT(clap_plugin_t, on_main_thread, 88);

// As in the descriptor, 16 bytes come before nine pointers, giving 88. The host's own data pointer
// comes first, ahead of the strings and the callbacks.
KEST_SIZE(clap_host_t, 88);
KEST_AT(clap_host_t, host_data, 16);
KEST_AT(clap_host_t, name, 24);
KEST_AT(clap_host_t, vendor, 32);
KEST_AT(clap_host_t, url, 40);
KEST_AT(clap_host_t, version, 48);
KEST_AT(clap_host_t, get_extension, 56);
KEST_AT(clap_host_t, request_restart, 64);
KEST_AT(clap_host_t, request_process, 72);
KEST_AT(clap_host_t, request_callback, 80);

// --- events ---
KEST_SIZE(clap_event_header_t, 16);
// An alignment of 4 rather than 8 lets an event made only of 32-bit and smaller fields end on a
// multiple of 4, as the 20-byte gesture and the 36-byte MIDI 2 event below do.
static_assert(alignof(clap_event_header_t) == 4);
KEST_AT(clap_event_header_t, time, 4);
KEST_AT(clap_event_header_t, space_id, 8);
KEST_AT(clap_event_header_t, type, 10);
KEST_AT(clap_event_header_t, flags, 12);

// After the 16-byte header come a 32-bit id and three 16-bit fields, ending at 26. The double
// needs a multiple of 8, so 6 bytes of padding put velocity at 32.
KEST_SIZE(clap_event_note_t, 40);
KEST_AT(clap_event_note_t, note_id, 16);
KEST_AT(clap_event_note_t, port_index, 20);
KEST_AT(clap_event_note_t, channel, 22);
KEST_AT(clap_event_note_t, key, 24);
KEST_AT(clap_event_note_t, velocity, 32);

// The extra 32-bit expression_id moves note_id to 20 and key to 28. The key ends at 30, and 2
// bytes of padding lead to the double at 32, so the total equals that of the note event.
KEST_SIZE(clap_event_note_expression_t, 40);
KEST_AT(clap_event_note_expression_t, expression_id, 16);
KEST_AT(clap_event_note_expression_t, note_id, 20);
KEST_AT(clap_event_note_expression_t, key, 28);
KEST_AT(clap_event_note_expression_t, value, 32);

// Padding appears twice: 4 bytes after param_id, which ends at 20, to align the cookie pointer at
// 24, and 6 bytes after key, which ends at 42, to align the double at 48.
KEST_SIZE(clap_event_param_value_t, 56);
KEST_AT(clap_event_param_value_t, param_id, 16);
KEST_AT(clap_event_param_value_t, cookie, 24);
KEST_AT(clap_event_param_value_t, note_id, 32);
KEST_AT(clap_event_param_value_t, port_index, 36);
KEST_AT(clap_event_param_value_t, channel, 38);
KEST_AT(clap_event_param_value_t, key, 40);
KEST_AT(clap_event_param_value_t, value, 48);

// Has the size of the value event, with amount at the offset that value has there.
KEST_SIZE(clap_event_param_mod_t, 56);
KEST_AT(clap_event_param_mod_t, cookie, 24);
KEST_AT(clap_event_param_mod_t, amount, 48);

// The header plus one 32-bit id; with no 8-byte member there is no tail padding, so the size is 20
// and not 24.
KEST_SIZE(clap_event_param_gesture_t, 20);
KEST_AT(clap_event_param_gesture_t, param_id, 16);

// The flags end at 20 and 4 bytes of padding follow. Nine 8-byte fields then run from 24 to 96,
// and the bar number with the two 16-bit time signature fields fills the last 8 bytes up to 104.
KEST_SIZE(clap_event_transport_t, 104);
KEST_AT(clap_event_transport_t, flags, 16);
KEST_AT(clap_event_transport_t, song_pos_beats, 24);
KEST_AT(clap_event_transport_t, song_pos_seconds, 32);
KEST_AT(clap_event_transport_t, tempo, 40);
KEST_AT(clap_event_transport_t, tempo_inc, 48);
KEST_AT(clap_event_transport_t, loop_start_beats, 56);
KEST_AT(clap_event_transport_t, loop_end_beats, 64);
KEST_AT(clap_event_transport_t, loop_start_seconds, 72);
KEST_AT(clap_event_transport_t, loop_end_seconds, 80);
KEST_AT(clap_event_transport_t, bar_start, 88);
KEST_AT(clap_event_transport_t, bar_number, 96);
KEST_AT(clap_event_transport_t, tsig_num, 100);
KEST_AT(clap_event_transport_t, tsig_denom, 102);

// A 16-bit port index at 16 puts the three data bytes at 18. They end at 21, and the header's
// alignment of 4 rounds the size up to 24.
KEST_SIZE(clap_event_midi_t, 24);
KEST_AT(clap_event_midi_t, data, 18);
// The buffer pointer moves from 18 to 24 for its alignment. The 32-bit size ends at 36, and tail
// padding brings the record to 40.
KEST_SIZE(clap_event_midi_sysex_t, 40);
KEST_AT(clap_event_midi_sysex_t, buffer, 24);
KEST_AT(clap_event_midi_sysex_t, size, 32);
// Four 32-bit words start at 20, after 2 bytes of padding behind the port index, and end at 36.
KEST_SIZE(clap_event_midi2_t, 36);
KEST_AT(clap_event_midi2_t, data, 20);

// Both event lists start with a context pointer, so the first function sits at 8.
KEST_SIZE(clap_input_events_t, 24);
KEST_AT(clap_input_events_t, size, 8);
KEST_AT(clap_input_events_t, get, 16);
KEST_SIZE(clap_output_events_t, 16);
KEST_AT(clap_output_events_t, try_push, 8);

// --- process ---
KEST_SIZE(clap_audio_buffer_t, 32);
// Two channel-array pointers, for 32-bit and 64-bit samples, come first. The two 32-bit fields at
// 16 and 20 fill one 8-byte slot, so the mask at 24 needs no padding.
KEST_AT(clap_audio_buffer_t, data64, 8);
KEST_AT(clap_audio_buffer_t, channel_count, 16);
KEST_AT(clap_audio_buffer_t, latency, 20);
KEST_AT(clap_audio_buffer_t, constant_mask, 24);

// The 64-bit steady_time fills the first 8 bytes. frames_count ends at 12 and padding takes the
// transport pointer to 16; the two port counts share the slot at 40, so in_events follows at 48
// without a gap.
KEST_SIZE(clap_process_t, 64);
KEST_AT(clap_process_t, frames_count, 8);
KEST_AT(clap_process_t, transport, 16);
KEST_AT(clap_process_t, audio_inputs, 24);
KEST_AT(clap_process_t, audio_outputs, 32);
KEST_AT(clap_process_t, audio_inputs_count, 40);
KEST_AT(clap_process_t, audio_outputs_count, 44);
KEST_AT(clap_process_t, in_events, 48);
KEST_AT(clap_process_t, out_events, 56);

// --- streams ---
KEST_SIZE(clap_istream_t, 16);
KEST_AT(clap_istream_t, read, 8);
KEST_SIZE(clap_ostream_t, 16);
KEST_AT(clap_ostream_t, write, 8);

// --- extensions ---
KEST_SIZE(clap_param_info_t, 1320);
// The two inline character arrays explain the large offsets: name takes 256 bytes from 16 to 272,
// module takes 1024 from 272 to 1296, and three doubles end at 1320.
KEST_AT(clap_param_info_t, flags, 4);
KEST_AT(clap_param_info_t, cookie, 8);
KEST_AT(clap_param_info_t, name, 16);
KEST_AT(clap_param_info_t, module, 272);
KEST_AT(clap_param_info_t, min_value, 1296);
KEST_AT(clap_param_info_t, max_value, 1304);
KEST_AT(clap_param_info_t, default_value, 1312);
// Six function pointers; value_to_text is the fourth (3 * 8 = 24) and flush the last (5 * 8 = 40).
KEST_SIZE(clap_plugin_params_t, 48);
KEST_AT(clap_plugin_params_t, value_to_text, 24);
KEST_AT(clap_plugin_params_t, flush, 40);
KEST_SIZE(clap_host_params_t, 24);
KEST_AT(clap_host_params_t, request_flush, 16);

// A 32-bit id puts the 256-byte name at 4, ending at 260. channel_count ends at 268, so 4 bytes of
// padding precede the port_type pointer, and 4 more follow in_place_pair to reach 288.
KEST_SIZE(clap_audio_port_info_t, 288);
KEST_AT(clap_audio_port_info_t, name, 4);
KEST_AT(clap_audio_port_info_t, flags, 260);
KEST_AT(clap_audio_port_info_t, channel_count, 264);
KEST_AT(clap_audio_port_info_t, port_type, 272);
KEST_AT(clap_audio_port_info_t, in_place_pair, 280);
KEST_SIZE(clap_plugin_audio_ports_t, 16);

// Each bool is followed by 3 bytes of padding before its 32-bit channel count. On the input side
// the count ends at 276, so the pointer moves to 280; on the output side it ends at 296, already a
// multiple of 8, and the pointer follows directly.
KEST_SIZE(clap_audio_ports_config_t, 304);
KEST_AT(clap_audio_ports_config_t, name, 4);
KEST_AT(clap_audio_ports_config_t, input_port_count, 260);
KEST_AT(clap_audio_ports_config_t, output_port_count, 264);
KEST_AT(clap_audio_ports_config_t, has_main_input, 268);
KEST_AT(clap_audio_ports_config_t, main_input_channel_count, 272);
KEST_AT(clap_audio_ports_config_t, main_input_port_type, 280);
KEST_AT(clap_audio_ports_config_t, has_main_output, 288);
KEST_AT(clap_audio_ports_config_t, main_output_channel_count, 292);
KEST_AT(clap_audio_ports_config_t, main_output_port_type, 296);
KEST_SIZE(clap_plugin_audio_ports_config_t, 24);
KEST_AT(clap_plugin_audio_ports_config_t, select, 16);

KEST_SIZE(clap_window_t, 16);
// The window handles are members of a union behind the 8-byte API name pointer, so both have the
// same offset.
KEST_AT(clap_window_t, x11, 8);
KEST_AT(clap_window_t, win32, 8);
// Three one-byte bools occupy 0 to 2, one byte pads them, and two 32-bit ratio numbers end at 12.
KEST_SIZE(clap_gui_resize_hints_t, 12);
KEST_AT(clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
KEST_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4);
KEST_AT(clap_gui_resize_hints_t, aspect_ratio_height, 8);
// Fifteen function pointers. The samples below are spread across the table, so a member inserted
// or dropped before one of them shifts its offset by 8.
KEST_SIZE(clap_plugin_gui_t, 120);
KEST_AT(clap_plugin_gui_t, set_scale, 32);
KEST_AT(clap_plugin_gui_t, get_resize_hints, 56);
KEST_AT(clap_plugin_gui_t, set_parent, 80);
KEST_AT(clap_plugin_gui_t, hide, 112);
KEST_SIZE(clap_host_gui_t, 40);
KEST_AT(clap_host_gui_t, request_resize, 8);
KEST_AT(clap_host_gui_t, closed, 32);

KEST_SIZE(clap_color_t, 4);
// The 64-bit flags put the 256-byte name at 8. It ends at 264, where the 4-byte colour and the
// 32-bit channel count fill one slot before the pointer at 272.
KEST_SIZE(clap_track_info_t, 280);
KEST_AT(clap_track_info_t, name, 8);
KEST_AT(clap_track_info_t, color, 264);
KEST_AT(clap_track_info_t, audio_channel_count, 268);
KEST_AT(clap_track_info_t, audio_port_type, 272);

// From here the tables hold nothing but function pointers, so the size gives their number: 16
// bytes are two functions, 24 are three and 8 are one.
KEST_SIZE(clap_plugin_state_t, 16);
KEST_SIZE(clap_plugin_render_t, 16);
KEST_SIZE(clap_host_log_t, 8);
KEST_SIZE(clap_host_thread_check_t, 16);
KEST_SIZE(clap_host_timer_support_t, 16);
KEST_SIZE(clap_host_posix_fd_support_t, 24);
KEST_SIZE(clap_host_track_info_t, 8);

#endif // x86-64

// Integer types of fields, where a same-sized wrong type would go unnoticed.
static_assert(std::is_same_v<clap_id, uint32_t>);
static_assert(std::is_same_v<clap_process_status, int32_t>);
// Times are 64-bit fixed-point integers; a double has the same 8 bytes and would pass every size
// and offset check above.
static_assert(std::is_same_v<clap_beattime, int64_t>);
static_assert(std::is_same_v<clap_sectime, int64_t>);
// Signedness matters in these fields: -1 stands for "any" in note addressing, and an unsigned type
// would turn it into a large positive number. decltype needs no object here because its operand is
// not evaluated.
static_assert(std::is_same_v<decltype(clap_event_param_value_t::note_id), int32_t>);
static_assert(std::is_same_v<decltype(clap_event_param_value_t::port_index), int16_t>);
static_assert(std::is_same_v<decltype(clap_event_transport_t::bar_number), int32_t>);
static_assert(std::is_same_v<decltype(clap_track_info_t::audio_channel_count), int32_t>);
static_assert(std::is_same_v<decltype(clap_process_t::steady_time), int64_t>);

// Signatures of the calls Kest makes or answers.
static_assert(std::is_same_v<decltype(clap_plugin_entry_t::init), bool(CLAP_ABI*)(const char*)>);
// The result is an untyped pointer because the requested id decides which factory type the caller
// casts it to.
static_assert(std::is_same_v<decltype(clap_plugin_entry_t::get_factory),
                             const void*(CLAP_ABI*)(const char*)>);
// Comparing whole pointer types also checks constness, parameter order and the width of each
// argument, none of which an offset shows.
static_assert(std::is_same_v<decltype(clap_plugin_factory_t::create_plugin),
                             const clap_plugin_t*(CLAP_ABI*)(const clap_plugin_factory_t*,
                                                             const clap_host_t*, const char*)>);
static_assert(std::is_same_v<decltype(clap_plugin_t::activate),
                             bool(CLAP_ABI*)(const clap_plugin_t*, double, uint32_t, uint32_t)>);
static_assert(
    std::is_same_v<decltype(clap_plugin_t::process),
                   clap_process_status(CLAP_ABI*)(const clap_plugin_t*, const clap_process_t*)>);
static_assert(
    std::is_same_v<decltype(clap_plugin_params_t::value_to_text),
                   bool(CLAP_ABI*)(const clap_plugin_t*, clap_id, double, char*, uint32_t)>);
// The mirror of value_to_text: the text comes in as const and the number leaves through the
// pointer, with bool reporting success.
static_assert(std::is_same_v<decltype(clap_plugin_params_t::text_to_value),
                             bool(CLAP_ABI*)(const clap_plugin_t*, clap_id, const char*, double*)>);
// The size is unsigned but the result is signed, so that a negative value can report an error
// beside the count of bytes moved.
static_assert(std::is_same_v<decltype(clap_istream_t::read),
                             int64_t(CLAP_ABI*)(const clap_istream_t*, void*, uint64_t)>);
static_assert(std::is_same_v<decltype(clap_ostream_t::write),
                             int64_t(CLAP_ABI*)(const clap_ostream_t*, const void*, uint64_t)>);
// The bool carries success, and the new timer's id comes back through the last pointer.
static_assert(std::is_same_v<decltype(clap_host_timer_support_t::register_timer),
                             bool(CLAP_ABI*)(const clap_host_t*, uint32_t, clap_id*)>);
static_assert(std::is_same_v<decltype(clap_host_log_t::log),
                             void(CLAP_ABI*)(const clap_host_t*, clap_log_severity, const char*)>);

// Numeric constants.
static_assert(CLAP_VERSION_MAJOR == 1 && CLAP_VERSION_MINOR == 2 && CLAP_VERSION_REVISION == 10);
// Probes both sides of the boundary: 1.2.10 meets itself, does not reach 1.2.11 and lies below
// 1.3.0, although its revision is greater than 0.
static_assert(CLAP_VERSION_GE(1, 2, 10) && !CLAP_VERSION_GE(1, 2, 11) && CLAP_VERSION_LT(1, 3, 0));
// The records' offsets depend on these two lengths, for example 16 + 256 = 272 and 272 + 1024 =
// 1296 in clap_param_info_t.
static_assert(CLAP_NAME_SIZE == 256 && CLAP_PATH_SIZE == 1024);
static_assert(CLAP_INVALID_ID == 0xFFFFFFFFu);
static_assert(CLAP_CORE_EVENT_SPACE_ID == 0);
// Both factors are 2 to the power 31, so 1.5 beats are stored as 3221225472, more than 32 bits
// signed could hold.
static_assert(CLAP_BEATTIME_FACTOR == 2147483648LL && CLAP_SECTIME_FACTOR == 2147483648LL);
static_assert(CLAP_EVENT_IS_LIVE == 1 && CLAP_EVENT_DONT_RECORD == 2);
// Event types are consecutive numbers, not bits, so they are compared for equality and not
// combined.
static_assert(CLAP_EVENT_NOTE_ON == 0 && CLAP_EVENT_NOTE_END == 3 &&
              CLAP_EVENT_NOTE_EXPRESSION == 4 && CLAP_EVENT_PARAM_VALUE == 5 &&
              CLAP_EVENT_PARAM_MOD == 6 && CLAP_EVENT_PARAM_GESTURE_BEGIN == 7 &&
              CLAP_EVENT_PARAM_GESTURE_END == 8 && CLAP_EVENT_TRANSPORT == 9 &&
              CLAP_EVENT_MIDI == 10 && CLAP_EVENT_MIDI_SYSEX == 11 && CLAP_EVENT_MIDI2 == 12);
// Single bits, meant to be combined with OR: a playing transport with a known tempo carries 16 + 1
// = 17.
static_assert(CLAP_TRANSPORT_HAS_TEMPO == 1 && CLAP_TRANSPORT_HAS_BEATS_TIMELINE == 2 &&
              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE == 4 && CLAP_TRANSPORT_HAS_TIME_SIGNATURE == 8 &&
              CLAP_TRANSPORT_IS_PLAYING == 16 && CLAP_TRANSPORT_IS_RECORDING == 32 &&
              CLAP_TRANSPORT_IS_LOOP_ACTIVE == 64 && CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL == 128);
// Error is zero, so a zeroed status reads as a failure and not as "continue".
static_assert(CLAP_PROCESS_ERROR == 0 && CLAP_PROCESS_CONTINUE == 1 &&
              CLAP_PROCESS_CONTINUE_IF_NOT_QUIET == 2 && CLAP_PROCESS_TAIL == 3 &&
              CLAP_PROCESS_SLEEP == 4);
// The bits are not contiguous: after 32 the next one checked is 1024. A parameter both automatable
// and modulatable carries 32 + 1024 = 1056.
static_assert(CLAP_PARAM_IS_STEPPED == 1 && CLAP_PARAM_IS_PERIODIC == 2 &&
              CLAP_PARAM_IS_HIDDEN == 4 && CLAP_PARAM_IS_READONLY == 8 &&
              CLAP_PARAM_IS_BYPASS == 16 && CLAP_PARAM_IS_AUTOMATABLE == 32 &&
              CLAP_PARAM_IS_MODULATABLE == 1024 && CLAP_PARAM_REQUIRES_PROCESS == 32768 &&
              CLAP_PARAM_IS_ENUM == 65536);
static_assert(CLAP_PARAM_RESCAN_VALUES == 1 && CLAP_PARAM_RESCAN_TEXT == 2 &&
              CLAP_PARAM_RESCAN_INFO == 4 && CLAP_PARAM_RESCAN_ALL == 8);
static_assert(CLAP_AUDIO_PORT_IS_MAIN == 1 && CLAP_AUDIO_PORT_SUPPORTS_64BITS == 2 &&
              CLAP_AUDIO_PORT_PREFERS_64BITS == 4 &&
              CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE == 8);
static_assert(CLAP_RENDER_REALTIME == 0 && CLAP_RENDER_OFFLINE == 1);
static_assert(CLAP_LOG_DEBUG == 0 && CLAP_LOG_ERROR == 3 && CLAP_LOG_FATAL == 4 &&
              CLAP_LOG_HOST_MISBEHAVING == 5 && CLAP_LOG_PLUGIN_MISBEHAVING == 6);
// The master flag is bit 5 and does not follow directly on the three content flags.
static_assert(CLAP_TRACK_INFO_HAS_TRACK_NAME == 1 && CLAP_TRACK_INFO_HAS_TRACK_COLOR == 2 &&
              CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL == 4 && CLAP_TRACK_INFO_IS_FOR_MASTER == 32);
static_assert(CLAP_POSIX_FD_READ == 1 && CLAP_POSIX_FD_WRITE == 2 && CLAP_POSIX_FD_ERROR == 4);

#undef KEST_SIZE
#undef KEST_AT

TEST(ClapAbi, IdentifierStringsAreTheProtocolOnes) {
  struct Case {
    const char* declared;
    std::string_view expected;
  };
  // "mono" and "stereo" appear twice on purpose: the port types and the plug-in features are
  // separate macros that share their text.
  const Case cases[] = {
      {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
      {CLAP_EXT_PARAMS, "clap.params"},
      {CLAP_EXT_STATE, "clap.state"},
      {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
      {CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config"},
      {CLAP_EXT_LATENCY, "clap.latency"},
      {CLAP_EXT_TAIL, "clap.tail"},
      {CLAP_EXT_RENDER, "clap.render"},
      {CLAP_EXT_GUI, "clap.gui"},
      {CLAP_EXT_LOG, "clap.log"},
      {CLAP_EXT_THREAD_CHECK, "clap.thread-check"},
      {CLAP_EXT_TRACK_INFO, "clap.track-info/1"},
      {CLAP_EXT_TRACK_INFO_COMPAT, "clap.track-info.draft/1"},
      {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
      {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
      {CLAP_PORT_MONO, "mono"},
      {CLAP_PORT_STEREO, "stereo"},
      {CLAP_WINDOW_API_WIN32, "win32"},
      {CLAP_WINDOW_API_X11, "x11"},
      {CLAP_WINDOW_API_COCOA, "cocoa"},
      {CLAP_WINDOW_API_WAYLAND, "wayland"},
      {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "audio-effect"},
      {CLAP_PLUGIN_FEATURE_LIMITER, "limiter"},
      {CLAP_PLUGIN_FEATURE_DISTORTION, "distortion"},
      {CLAP_PLUGIN_FEATURE_STEREO, "stereo"},
      {CLAP_PLUGIN_FEATURE_MONO, "mono"},
  };
  // Wrapping the pointer in a string_view makes the comparison go by characters and length; two
  // char pointers would be compared by address. EXPECT lets the remaining rows run after a
  // mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(std::string_view(c.declared), c.expected);
}

TEST(ClapAbi, VersionIsOnePointTwoPointTenAndAnyOneDotXIsCompatible) {
  const clap_version_t v = CLAP_VERSION;
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.revision, 10u);

  EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
  // In these cases the major number decides: 1.0.0 passes despite its lower minor number, and so
  // does the later major 2.
  EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 0, 0}));
  EXPECT_TRUE(clap_version_is_compatible(clap_version_t{2, 0, 0}));
  // the 0.x development series never had a stable ABI
  EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 26, 0}));
}

} // namespace
