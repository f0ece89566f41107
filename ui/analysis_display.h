#pragma once

#include <vector>

#include "analysis/analysis_controller.h"
#include "analysis/analysis_state.h"
#include "analysis/spectrum_analyser.h"
#include "framework/editor/igraphics.h"

namespace kest_ui {

// The Spectrum view's curves as the display strokes them: 0 and 1 the
// spectra of the pair's two stages (from the live analyser), 2 the change
// from the one to the other (from the analyser the change plot reads).
constexpr int kSpectrumCurves = 3;
struct CurvePoint {
  float x = 0, y = 0; // canvas units
  bool move = false;  // starts a subpath
};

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
  // The x of every band of the live analyser and of the one the change plot
  // reads, one per band, when the caller keeps them; else each draw works
  // them out.
  const float* liveBandX = nullptr;
  const float* chosenBandX = nullptr;
  // The kSpectrumCurves curves' points (SpectrumCurvePoints) when the caller
  // keeps them; else each draw works them out.
  const std::vector<CurvePoint>* curvePoints = nullptr;
};

// What a draw records: the whole display; the Spectrum view without its
// three curves (the picture under them, which stays while the view, its
// scales, Hold and the pair stay); or only those curves.
enum class DisplayPart { Everything, Background, Curves };

// Draws the whole display into its rectangle (28, 70, 1092, 372). Formats
// into fixed buffers and allocates nothing beyond what the graphics context
// does to record. The history curves leave out what lies far outside the
// area being redrawn. Main thread.
void DrawAnalysisDisplay(iplug::igraphics::IGraphics& g, const DisplayInputs& in,
                         DisplayPart part = DisplayPart::Everything);

// x in canvas units of a frequency on the Spectrum view's axis.
float FrequencyX(double hz);

// A curve's points (see CurvePoint), band by band: x grows along them.
void SpectrumCurvePoints(const DisplayInputs& in, int curve, std::vector<CurvePoint>& out);
// Its stroke width and the clip it is stroked in, canvas units.
float SpectrumCurveWidth(int curve);
iplug::igraphics::IRECT SpectrumCurveClip(int curve);

// Where the history views put time: now at the plot's right edge (x 889),
// six seconds ago at its left (x 89). Now is placed on a whole device pixel,
// so that each entry keeps its place within its pixel from one picture to
// the next and a later picture is an earlier one slid by whole pixels.
class HistoryTimeline {
public:
  // `deviceScale`: device pixels per canvas unit.
  HistoryTimeline(const kest::AnalysisState& state, double deviceScale);
  // x in canvas units of an entry that ended at `end`.
  float X(uint64_t end) const;
  // Now, in whole device pixels from the stream's position 0.
  int64_t Anchor() const { return mAnchor; }

private:
  double mScale, mPixelsPerFrame, mOffset;
  uint64_t mNext;
  int64_t mAnchor;
};

// How far (canvas units) a history view's curves reach sideways of their
// points: half the widest stroke, joins included, since the points only
// move rightward.
float HistoryCurveReach(int view);

// The texts of the readout column's values as the display shows them:
// three in the Levels view, two in the others.
struct ReadoutTexts {
  int count = 0;
  char value[3][32] = {};
};
ReadoutTexts ReadoutTextsOf(const DisplayInputs& in);
// The box of readout value k in a view.
iplug::igraphics::IRECT ReadoutValueRECT(int view, int k);

// The part of the display's rectangle that it always paints opaque: its
// panel without the rounded corners.
iplug::igraphics::IRECT AnalysisDisplayOpaqueRECT();

// What the display shows of an analysis: the shown state, both analysers and
// the current view's scales.
DisplayInputs DisplayInputsOf(const kest::AnalysisController& analysis);

} // namespace kest_ui
