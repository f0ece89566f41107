/*
 * Sorts a key press into an editing key or text: the window asks KeyFromSym first, and only for
 * Other converts the looked-up bytes with Latin1ToUtf8.
 */
#include "framework/platform/x11/x11_keys.h"

#include <X11/keysym.h>

namespace iplug::platform {

WindowKey KeyFromSym(KeySym sym) {
  switch (sym) {
  case XK_BackSpace:
    return WindowKey::Backspace;
  case XK_Delete:
  case XK_KP_Delete:
    return WindowKey::Delete;
  case XK_Left:
  case XK_KP_Left:
    return WindowKey::Left;
  case XK_Right:
  case XK_KP_Right:
    return WindowKey::Right;
  case XK_Home:
  case XK_KP_Home:
    return WindowKey::Home;
  case XK_End:
  case XK_KP_End:
    return WindowKey::End;
  case XK_Return:
  case XK_KP_Enter:
    return WindowKey::Enter;
  case XK_Escape:
    return WindowKey::Escape;
  case XK_Tab:
  case XK_ISO_Left_Tab:
    return WindowKey::Tab;
  default:
    return WindowKey::Other;
  }
}

std::string Latin1ToUtf8(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    // Where char is signed, an accented letter would be negative and be dropped below as a control
    // character.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f)
      continue;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two bytes from here up: 0xe9 gives 0xc3 (0xc0 | 3), then 0xa9 (0x80 | 0x29).
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

} // namespace iplug::platform
