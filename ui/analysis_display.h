#pragma once

#include "analysis/analysis_controller.h"
#include "analysis/analysis_state.h"
#include "analysis/spectrum_analyser.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// Everything the analysis display reads, gathered by its owner from the view
// state at draw time. The display keeps nothing between draws.
struct DisplayInputs {
  int view = 2;             // 0 Levels, 1 Reduction, 2 Spectrum
  int pair = 0;             // 0 input against post-clip, 1 post-clip against output
  bool hold = false;        // the state below is the held copy
  bool showingPeak = false; // the change plot and readouts come from the at-peak analyser
  // The level-range row of the current view (Levels or Spectrum), dB.
  double rangeBottom = -72.0;
  double rangeTop = 6.0;
  double rangeStep = 24.0;
  double depth = 6.0;  // Reduction view: dB at the bottom of the plot
  double change = 6.0; // Spectrum view: change in dB at the top (and, negated, the bottom)
  const kest::AnalysisState& state; // held when hold is on, else live
  const kest::SpectrumAnalyser& live;
  const kest::SpectrumAnalyser& atPeak;
};

// Draws the whole display into its rectangle (28, 70, 1092, 372). Formats
// into fixed buffers and allocates nothing beyond what the graphics context
// does to record. Main thread.
void DrawAnalysisDisplay(iplug::igraphics::IGraphics& g, const DisplayInputs& in);

// The part of the display's rectangle that it always paints opaque: its
// panel without the rounded corners.
iplug::igraphics::IRECT AnalysisDisplayOpaqueRECT();

// What the display shows of an analysis: the shown state, both analysers and
// the current view's scales.
DisplayInputs DisplayInputsOf(const kest::AnalysisController& analysis);

} // namespace kest_ui
