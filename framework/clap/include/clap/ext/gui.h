#pragma once

#include "../plugin.h"

// The plug-in's editor, either embedded as a child of a host window or
// floating on its own. Embedded order of calls: is_api_supported, create,
// set_scale, can_resize, set_size or get_size, set_parent, show, then
// hide/show as needed, destroy. Sizes are in pixels of the window API
// (physical for win32 and x11, logical for cocoa and uikit).

static CLAP_CONSTEXPR const char CLAP_EXT_GUI[] = "clap.gui";

// Window APIs. win32 embeds with SetParent; x11 with XEmbed; wayland only
// floats; cocoa and uikit use logical sizes and no set_scale.
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WIN32[] = "win32";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_COCOA[] = "cocoa";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_UIKIT[] = "uikit";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_X11[] = "x11";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WAYLAND[] = "wayland";

#ifdef __cplusplus
extern "C" {
#endif

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef void* clap_uiview;
typedef unsigned long clap_xwnd;

// A window handle of one of the APIs above.
typedef struct clap_window {
  const char* api; // CLAP_WINDOW_API_*
  union {
    clap_nsview cocoa;
    clap_uiview uikit;
    clap_xwnd x11;
    clap_hwnd win32;
    void* ptr; // any other API
  };
} clap_window_t;

// How the host may resize an embedded editor. The ratio matters only when
// both directions resize and preserve_aspect_ratio is set.
typedef struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;

  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
  // [main-thread]
  bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);

  // A hint; *api is set to one of the CLAP_WINDOW_API_* constants themselves.
  // [main-thread]
  bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api,
                                    bool* is_floating);

  // Allocate the editor; it stays invisible until show.
  // [main-thread]
  bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);

  // [main-thread]
  void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);

  // 2.0 means 200 %. False when ignored or not applicable.
  // [main-thread]
  bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);

  // Only after create.
  // [main-thread]
  bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);

  // [main-thread & !floating]
  bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);

  // [main-thread & !floating]
  bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);

  // Round a proposed size to the nearest usable one, without resizing.
  // [main-thread & !floating]
  bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);

  // [main-thread & !floating]
  bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);

  // [main-thread & !floating]
  bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);

  // Keep the floating window above this one.
  // [main-thread & floating]
  bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);

  // [main-thread & floating]
  void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);

  // [main-thread]
  bool(CLAP_ABI* show)(const clap_plugin_t* plugin);

  // Hides without freeing.
  // [main-thread]
  bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
  // Read get_resize_hints again.
  // [thread-safe & !floating]
  void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);

  // True when the host accepts the new size; it then does not call set_size.
  // [thread-safe & !floating]
  bool(CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);

  // [thread-safe]
  bool(CLAP_ABI* request_show)(const clap_host_t* host);

  // [thread-safe]
  bool(CLAP_ABI* request_hide)(const clap_host_t* host);

  // The floating window was closed or the editor connection lost; with
  // was_destroyed the host must call clap_plugin_gui.destroy.
  // [thread-safe]
  void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

#ifdef __cplusplus
}
#endif
