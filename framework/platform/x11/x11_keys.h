#pragma once

// X key events in the window-neutral terms the editor's text entry takes.

#include <string>

// Before Xlib, whose macros (None, Window) would clash with its names.
#include "framework/platform/child_window.h"

#include <X11/Xlib.h>

namespace iplug::platform {

WindowKey KeyFromSym(KeySym sym);

// XLookupString gives Latin-1; the entry takes UTF-8, without control
// characters.
std::string Latin1ToUtf8(const char* text, int length);

} // namespace iplug::platform
