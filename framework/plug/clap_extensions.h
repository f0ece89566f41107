/*
 * Joins CLAP's tables of C function pointers to the C++ plug-in object. The host calls through a
 * table such as kGui, and the static function behind it fetches its IPlugCLAP with Self, then
 * works on its fields or forwards to a method. The functions keep no state here, so one set of
 * tables serves all instances.
 */
#pragma once

// The extension records a host sees and the functions behind them. Each
// function finds its instance through plugin_data; the tables are constant.
// The functions live beside the concern they serve: parameters, audio ports,
// state, render/latency/tail, the editor, and the timer in the plug-in record.

#include <cstdio>

#include <clap/clap.h>

#include "framework/plug/iplug_clap.h"

namespace iplug {

// Cuts a long name to fit and still ends it with a zero. dest must hold CLAP_NAME_SIZE bytes; the
// "%s" keeps a percent sign in src from being read as a format.
inline void CopyName(char* dest, const char* src) {
  std::snprintf(dest, CLAP_NAME_SIZE, "%s", src);
}

// The signatures must match the CLAP function pointer types, or the tables below do not compile.
// The callers are C code, so no exception may leave: with noexcept an escaping one ends the
// process, which is why the editor methods catch std::bad_alloc themselves.
struct ClapExtensions {
  static uint32_t ParamsCount(const clap_plugin* p) noexcept;
  static bool ParamsGetInfo(const clap_plugin* p, uint32_t index, clap_param_info* info) noexcept;
  static bool ParamsGetValue(const clap_plugin* p, clap_id id, double* value) noexcept;
  static bool ParamsValueToText(const clap_plugin* p, clap_id id, double value, char* display,
                                uint32_t size) noexcept;
  static bool ParamsTextToValue(const clap_plugin* p, clap_id id, const char* display,
                                double* value) noexcept;
  static void ParamsFlush(const clap_plugin* p, const clap_input_events* in,
                          const clap_output_events* out) noexcept;
  static uint32_t AudioPortsCount(const clap_plugin*, bool) noexcept;
  static bool AudioPortsGet(const clap_plugin* p, uint32_t index, bool isInput,
                            clap_audio_port_info* info) noexcept;
  static uint32_t ConfigCount(const clap_plugin* p) noexcept;
  static bool ConfigGet(const clap_plugin* p, uint32_t index,
                        clap_audio_ports_config* config) noexcept;
  static bool ConfigSelect(const clap_plugin* p, clap_id id) noexcept;
  static uint32_t LatencyGet(const clap_plugin* p) noexcept;
  static uint32_t TailGet(const clap_plugin*) noexcept;
  static bool RenderHasHardRealtimeRequirement(const clap_plugin*) noexcept;
  static bool RenderSet(const clap_plugin* p, clap_plugin_render_mode mode) noexcept;
  static bool GuiIsApiSupported(const clap_plugin* p, const char* api, bool floating) noexcept;
  static bool GuiGetPreferredApi(const clap_plugin*, const char**, bool*) noexcept;
  // Opens no window: it records the request, and GuiSetParent opens the window once the parent is
  // known.
  static bool GuiCreate(const clap_plugin* p, const char* api, bool floating) noexcept;
  static void GuiDestroy(const clap_plugin* p) noexcept;
  // Takes 0.5 to 4 and refuses anything else, NaN included. The scale is kept for later openings
  // until GuiDestroy clears it.
  static bool GuiSetScale(const clap_plugin* p, double scale) noexcept;
  static bool GuiGetSize(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept;
  static bool GuiCanResize(const clap_plugin* p) noexcept;
  static bool GuiGetResizeHints(const clap_plugin* p, clap_gui_resize_hints* hints) noexcept;
  static bool GuiAdjustSize(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept;
  // Works with the editor closed too: the draw scale that fits the size is then remembered for the
  // next opening.
  static bool GuiSetSize(const clap_plugin* p, uint32_t width, uint32_t height) noexcept;
  static bool GuiSetParent(const clap_plugin* p, const clap_window* window) noexcept;
  static bool GuiSetTransient(const clap_plugin*, const clap_window*) noexcept;
  static void GuiSuggestTitle(const clap_plugin*, const char*) noexcept;
  static bool GuiShow(const clap_plugin* p) noexcept;
  // Closes the window but keeps the parent, so GuiShow can open a new one; GuiDestroy forgets the
  // parent as well.
  static bool GuiHide(const clap_plugin* p) noexcept;
  static void PosixFdOnFd(const clap_plugin* p, int fd, clap_posix_fd_flags_t) noexcept;
  static bool StateSave(const clap_plugin* p, const clap_ostream* stream) noexcept;
  static bool StateLoad(const clap_plugin* p, const clap_istream* stream) noexcept;
  static void TimerOnTimer(const clap_plugin* p, clap_id timerId) noexcept;

  static constexpr clap_plugin_params kParams = {ParamsCount,       ParamsGetInfo,
                                                 ParamsGetValue,    ParamsValueToText,
                                                 ParamsTextToValue, ParamsFlush};
  static constexpr clap_plugin_audio_ports kAudioPorts = {AudioPortsCount, AudioPortsGet};
  static constexpr clap_plugin_audio_ports_config kAudioPortsConfig = {ConfigCount, ConfigGet,
                                                                       ConfigSelect};
  static constexpr clap_plugin_timer_support kTimerSupport = {TimerOnTimer};
  static constexpr clap_plugin_posix_fd_support kPosixFdSupport = {PosixFdOnFd};
  static constexpr clap_plugin_state kState = {StateSave, StateLoad};
  static constexpr clap_plugin_latency kLatency = {LatencyGet};
  static constexpr clap_plugin_tail kTail = {TailGet};
  static constexpr clap_plugin_render kRender = {RenderHasHardRealtimeRequirement, RenderSet};
  // Filled by position: the order must follow the members of clap_plugin_gui. Entries of the same
  // type, such as GuiShow and GuiHide, would swap without a compile error.
  static constexpr clap_plugin_gui kGui = {
      GuiIsApiSupported, GuiGetPreferredApi, GuiCreate,         GuiDestroy,    GuiSetScale,
      GuiGetSize,        GuiCanResize,       GuiGetResizeHints, GuiAdjustSize, GuiSetSize,
      GuiSetParent,      GuiSetTransient,    GuiSuggestTitle,   GuiShow,       GuiHide};
};

} // namespace iplug
