#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/analysis_display.h"
#include "ui/stroke_cells.h"
#include "ui/surface.h"

namespace kest_ui {

// The analysis display's Surface. Marked for repaint, it works out what
// changed since it last was: when only time moved on in a history view, the
// plot slides by whole device pixels (IGraphics::ScrollRect) and only the
// newest columns, the oldest ones and the readouts whose texts changed are
// redrawn; in the Spectrum view only where the old and the new curves lie
// in their plots (StrokeCells), the change caption and changed readouts
// are; anything else (view, scales, hold, pair, peak, scale, a restart)
// repaints it all. Every draw still draws the current state, so that any
// area the framework redraws is right. The Spectrum view keeps the picture
// under its curves (panel and grid) as device pixels, and each band's x:
// a repaint inside its plots copies those pixels and strokes the curves.
// Main thread.
class AnalysisDisplaySurface final : public Surface {
public:
  using InputsFunc = std::function<DisplayInputs()>;

  AnalysisDisplaySurface(const iplug::igraphics::IRECT& bounds, DrawFunc draw, InputsFunc inputs);

  void SetDirty(bool triggerAction = true) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  // The Spectrum view's plots without their curves, and what they show.
  struct Layer {
    std::shared_ptr<const iplug::igraphics::KeptPixels> pixels;
    int left = 0, top = 0; // device pixel of its top-left corner
    int pair = -1;
    bool hold = false;
    double rangeBottom = 0, rangeTop = 0, rangeStep = 0, change = 0;
    float deviceScale = 0;
  };
  // The layer for these inputs, rendered anew when they changed.
  const Layer& PlotLayer(iplug::igraphics::IGraphics& g, const DisplayInputs& in);
  // The x of each band of an analyser, or null when they are not kept for
  // its bands; with `keep`, they are kept for its bands from now on.
  const float* BandX(const kest::SpectrumAnalyser& analyser, bool keep);

  // What the picture on screen shows, as far as marking needs to know.
  struct Shown {
    // A change in any of these repaints everything.
    int view = -1, pair = 0;
    bool hold = false, showingPeak = false;
    double rangeBottom = 0, rangeTop = 0, rangeStep = 0, depth = 0, change = 0;
    const kest::AnalysisState* state = nullptr;
    uint64_t restartCount = 0;
    double sampleRate = 0;
    float deviceScale = 0;
    // History views: now in device pixels, the newest and oldest entries.
    int64_t anchor = 0;
    int32_t fill = 0;
    uint64_t newestEnd = 0, oldestEnd = 0;
    // Spectrum view: the analysers' computations.
    uint64_t liveComputes = 0, peakComputes = 0;
    ReadoutTexts readouts;
  };

  static constexpr int kCellPixels = 16; // device columns a cell
  // Spectrum view: where a plot's curves may touch pixels (plot 0 holds
  // curves 0 and 1, plot 1 the change curve), so that a new spectrum
  // redraws only where the old and the new curves lie. `in` carries the
  // kept curve points (KeepSpectrumGeometry).
  void CurveCellsOf(const DisplayInputs& in, int plot, float deviceScale, StrokeCells& out);
  // Marks where the shown and the new curves of a plot lie, in few
  // rectangles; all of it when what is shown is not known.
  void MarkCurves(int plot, const StrokeCells& now);

  Shown ShownOf(const DisplayInputs& in, float deviceScale) const;
  // Marks what changed in a history view when only time moved; false when
  // sliding does not pay or was refused.
  bool MarkHistory(const Shown& now, const DisplayInputs& in);
  void MarkChangedReadouts(const Shown& now);

  InputsFunc mInputs;
  Shown mShown;
  Layer mLayer;
  std::vector<double> mBandCentres; // of the bands whose x are kept
  std::vector<float> mBandX;
  StrokeCells mShownCells[2]; // as last marked
  bool mShownCellsKnown = false;
  StrokeCells mNewCells[2];
  // The Spectrum curves' points, worked out once for each new state of
  // what they come from (the marking and every redrawn area read them).
  struct PointsKey {
    const kest::SpectrumAnalyser* live = nullptr;
    const kest::SpectrumAnalyser* atPeak = nullptr;
    uint64_t liveComputes = 0, peakComputes = 0;
    bool showingPeak = false;
    double rangeBottom = 0, rangeTop = 0, change = 0;
    const float* liveBandX = nullptr;
    const float* chosenBandX = nullptr;
    bool operator==(const PointsKey&) const = default;
  };
  const std::vector<CurvePoint>* CurvePoints(const DisplayInputs& in);
  // Points `in` at the kept band x and curve points, as the marking and
  // every draw of the Spectrum view read them.
  void KeepSpectrumGeometry(DisplayInputs& in);
  PointsKey mPointsKey;
  bool mPointsKept = false;
  std::vector<CurvePoint> mCurvePoints[kSpectrumCurves];
};

} // namespace kest_ui
