#pragma once

#include "framework/editor/igraphics_structs.h"

namespace kest_ui {

// The editor's five opaque colours and its one typeface; every drawing of the
// program uses only these.
inline constexpr iplug::igraphics::IColor kInk{233, 229, 217, 255}, kAmber{247, 178, 66, 255},
    kSage{163, 194, 169, 255}, kPanel{16, 20, 17, 255}, kRule{69, 76, 65, 255};
inline constexpr const char* kFontKey = "KestFont";

} // namespace kest_ui
