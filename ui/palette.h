#pragma once

#include "framework/editor/igraphics_structs.h"

namespace kest_ui {

using iplug::igraphics::IColor;

// The editor's five colours; every drawing of the program uses only these,
// always opaque.
inline constexpr IColor ink{233, 229, 217, 255};
inline constexpr IColor amber{247, 178, 66, 255};
inline constexpr IColor sage{163, 194, 169, 255};
inline constexpr IColor panel{16, 20, 17, 255};
inline constexpr IColor rule{69, 76, 65, 255};

} // namespace kest_ui
