#pragma once

#include "framework/editor/igraphics_structs.h"
#include "ui/palette.h"

namespace kest_ui {

// The key under which the layout registers Roboto Regular; every text the
// program draws uses it.
inline constexpr const char* kFontKey = "KestFont";
inline constexpr const char* kFontFile = "Roboto-Regular.ttf";

// A text style in the editor's font.
inline iplug::igraphics::IText KestText(float size, IColor color) {
  return iplug::igraphics::IText(size, color, kFontKey);
}

} // namespace kest_ui
