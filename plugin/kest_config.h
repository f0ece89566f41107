#pragma once

#include "framework/plug/iplug_config.h"
#include "kest_version.h"

namespace kest {

inline constexpr int kNumParams = 10;
inline constexpr int kEditorWidth = 1120;
inline constexpr int kEditorHeight = 710;
// The version packed as major × 65536 + minor × 256 + revision.
inline constexpr int kVersionWord =
    KEST_VERSION_MAJOR * 65536 + KEST_VERSION_MINOR * 256 + KEST_VERSION_PATCH;

// The configuration every instance hands to the framework.
inline iplug::Config MakeKestConfig() {
  return iplug::Config{
      kNumParams,            // parameters
      1,                     // presets: one slot, none offered to the host
      "1-1 2-2",             // mono and stereo
      "Kest",                // plug-in name
      "Kest",                // product name
      "Quillfen",            // manufacturer
      kVersionWord,          // 0x00MMmmpp: major, minor, revision
      iplug::FourCC("Kest"), // plug-in code
      iplug::FourCC("Qulf"), // manufacturer code
      0,                     // latency
      false,                 // MIDI in
      false,                 // MIDI out
      false,                 // MPE
      false,                 // custom state chunk
      0,                     // effect
      true,                  // has an editor
      kEditorWidth,          // editor width
      kEditorHeight,         // editor height
      kEditorWidth / 3,      // minimum width: 373
      kEditorWidth * 3,      // maximum width: 3360
      kEditorHeight / 3,     // minimum height: 236
      kEditorHeight * 3,     // maximum height: 2130
      true,                  // host may resize the editor
      "",                    // bundle identifier
      "",                    // app-group identifier
  };
}

} // namespace kest
