#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "framework/editor/igraphics.h"
#include "ui/analysis_display.h"

namespace kest_ui {

// What a button does and when it shows itself lit.
struct ButtonBinding {
  std::function<void()> action;
  std::function<bool()> lit;
};

// Everything the layout binds that is not a parameter: the analysis view's
// actions, choices and scale fields, and the drawing of the two analysis
// views. The plug-in fills it each time the editor opens; the controls keep
// copies of the callables and the pointers, which point into the plug-in
// instance and outlive the editor.
struct EditorBindings {
  ButtonBinding reset;                // "Reset": never lit
  std::array<ButtonBinding, 3> views; // "Levels", "Reduction", "Spectrum"
  ButtonBinding hold;                 // "Hold"
  std::array<ButtonBinding, 2> pairs; // "Clipper", "Limiter"
  ButtonBinding atPeak;               // "At peak"

  // The four scale indexes the selectors edit, and what runs after a
  // selector stored a new index.
  std::int32_t* levelsScale = nullptr;
  std::int32_t* depthScale = nullptr;
  std::int32_t* spectrumScale = nullptr;
  std::int32_t* changeScale = nullptr;
  std::function<void()> onScaleChange;

  // The view shown when the editor opens (0 Levels, 1 Reduction, 2
  // Spectrum): only its selectors are visible.
  std::int32_t view = 2;

  // The analysis display (28, 70, 1092, 372) and the loudness readout
  // (732, 13, 1010, 61).
  std::function<void(iplug::igraphics::IGraphics&)> drawDisplay;
  // What the display shows; with it, a repaint of the display redraws only
  // what changed (AnalysisDisplaySurface).
  std::function<DisplayInputs()> displayInputs;
  std::function<void(iplug::igraphics::IGraphics&)> drawReadout;
};

} // namespace kest_ui
