#include "ui/analysis_display_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/graphics/canvas.h"

namespace kest_ui {

using iplug::igraphics::Canvas;
using iplug::igraphics::ClipBox;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::KeptPixels;
using iplug::igraphics::Pixmap;

namespace {

constexpr int kLevels = 0, kSpectrum = 2;
// The history plot's clip.
constexpr IRECT kHistoryPlot{89, 130, 889, 303};
constexpr IRECT kChangeCaption{281, 330, 451, 360};
// The Spectrum view's kept layer: both plots and a unit around them.
constexpr IRECT kLayerArea{88, 129, 890, 301};

// A rectangle of canvas units in whole device pixels, rounded out.
IRECT DevicePixels(const IRECT& r, float s) {
  return {std::floor(r.l * s), std::floor(r.t * s), std::ceil(r.r * s), std::ceil(r.b * s)};
}

const kest::HistoryEntry& Entry(const kest::AnalysisState& s, int j) {
  constexpr int kLength = kest::AnalysisState::kHistoryLength;
  return s.mHistory[(s.mHistoryWriteIndex - s.mHistoryFill + kLength + j) % kLength];
}

} // namespace

AnalysisDisplaySurface::AnalysisDisplaySurface(const IRECT& bounds, DrawFunc draw,
                                               InputsFunc inputs)
    : Surface(bounds, std::move(draw)), mInputs(std::move(inputs)) {}

AnalysisDisplaySurface::Shown AnalysisDisplaySurface::ShownOf(const DisplayInputs& in,
                                                              float deviceScale) const {
  Shown s;
  s.view = in.view;
  s.pair = in.pair;
  s.hold = in.hold;
  s.showingPeak = in.showingPeak;
  s.rangeBottom = in.rangeBottom;
  s.rangeTop = in.rangeTop;
  s.rangeStep = in.rangeStep;
  s.depth = in.depth;
  s.change = in.change;
  s.state = &in.state;
  s.restartCount = in.state.mRestartCount;
  s.sampleRate = in.state.mSampleRate;
  s.deviceScale = deviceScale;
  s.fill = in.state.mHistoryFill;
  if (s.fill > 0) {
    s.newestEnd = Entry(in.state, s.fill - 1).endPosition;
    s.oldestEnd = Entry(in.state, 0).endPosition;
  }
  if (in.view != kSpectrum)
    s.anchor = HistoryTimeline(in.state, deviceScale).Anchor();
  s.liveComputes = in.live.mComputeCount;
  s.peakComputes = in.atPeak.mComputeCount;
  s.readouts = ReadoutTextsOf(in);
  return s;
}

void AnalysisDisplaySurface::SetDirty(bool triggerAction) {
  IGraphics* g = GetUI();
  if (!g || !mInputs || IsHidden()) {
    Surface::SetDirty(triggerAction);
    mShownCellsKnown = false;
    return;
  }
  DisplayInputs in = mInputs();
  const float s = g->GetTotalScale();
  const Shown now = ShownOf(in, s);
  const Shown& was = mShown;
  const bool sameFrame = now.view == was.view && now.pair == was.pair && now.hold == was.hold &&
                         (now.showingPeak == was.showingPeak || now.view == kSpectrum) &&
                         now.rangeBottom == was.rangeBottom && now.rangeTop == was.rangeTop &&
                         now.rangeStep == was.rangeStep && now.depth == was.depth &&
                         now.change == was.change && now.state == was.state &&
                         now.restartCount == was.restartCount && now.sampleRate == was.sampleRate &&
                         now.deviceScale == was.deviceScale;
  if (now.view == kSpectrum) {
    KeepSpectrumGeometry(in);
    for (int plot = 0; plot < 2; ++plot)
      CurveCellsOf(in, plot, s, mNewCells[plot]);
  }
  bool marked = false;
  if (sameFrame && now.view == kSpectrum) {
    if (now.liveComputes != was.liveComputes)
      MarkCurves(0, mNewCells[0]);
    // The change plot shows the analyser chosen: at a peak, a new live
    // spectrum leaves it as it is.
    const bool changeMoved = now.showingPeak ? now.peakComputes != was.peakComputes
                                             : now.liveComputes != was.liveComputes;
    if (changeMoved || now.showingPeak != was.showingPeak)
      MarkCurves(1, mNewCells[1]);
    // "Change at peak" or "Live change".
    if (now.showingPeak != was.showingPeak)
      g->MarkRectDirty(kChangeCaption);
    MarkChangedReadouts(now);
    marked = true;
  } else if (sameFrame) {
    marked = MarkHistory(now, in);
    if (marked)
      MarkChangedReadouts(now);
  }
  if (!marked)
    Surface::SetDirty(triggerAction);
  mShown = now;
  // What the picture will show once drawn.
  mShownCellsKnown = now.view == kSpectrum;
  if (mShownCellsKnown)
    std::swap(mShownCells, mNewCells);
}

void AnalysisDisplaySurface::CurveCellsOf(const DisplayInputs& in, int plot, float s,
                                          StrokeCells& out) {
  out.Reset(DevicePixels(SpectrumCurveClip(plot == 0 ? 0 : 2), s), kCellPixels);
  for (int curve = plot == 0 ? 0 : 2; curve <= (plot == 0 ? 1 : 2); ++curve)
    out.AddStroke(in.curvePoints[curve], SpectrumCurveWidth(curve), s);
}

void AnalysisDisplaySurface::KeepSpectrumGeometry(DisplayInputs& in) {
  in.liveBandX = BandX(in.live, true);
  in.chosenBandX = BandX(in.showingPeak ? in.atPeak : in.live, false);
  in.curvePoints = CurvePoints(in);
}

const std::vector<CurvePoint>* AnalysisDisplaySurface::CurvePoints(const DisplayInputs& in) {
  const PointsKey key{
      &in.live,       &in.atPeak,     in.live.mComputeCount, in.atPeak.mComputeCount,
      in.showingPeak, in.rangeBottom, in.rangeTop,           in.change,
      in.liveBandX,   in.chosenBandX};
  if (!mPointsKept || !(key == mPointsKey)) {
    for (int curve = 0; curve < kSpectrumCurves; ++curve)
      SpectrumCurvePoints(in, curve, mCurvePoints[curve]);
    mPointsKey = key;
    mPointsKept = true;
  }
  return mCurvePoints;
}

void AnalysisDisplaySurface::MarkCurves(int plot, const StrokeCells& now) {
  IGraphics& g = *GetUI();
  const StrokeCells& was = mShownCells[plot];
  if (!mShownCellsKnown || !was.SameCells(now)) {
    g.MarkRectDirty(SpectrumCurveClip(plot == 0 ? 0 : 2));
    return;
  }
  // Each rectangle costs a pass of its own through the frame: about as
  // much as drawing this many pixels more.
  constexpr int kPassPixels = 2048;
  StrokeCells::Cover(was, now, kPassPixels, [&](const IRECT& r) { g.MarkDeviceRectDirty(r); });
}

bool AnalysisDisplaySurface::MarkHistory(const Shown& now, const DisplayInputs& in) {
  const Shown& was = mShown;
  IGraphics& g = *GetUI();
  if (now.fill == was.fill && now.newestEnd == was.newestEnd && now.anchor == was.anchor)
    return true; // the same curves at the same place
  // The entries the picture showed must still be there, and time only moves
  // forward.
  const int64_t dx = now.anchor - was.anchor;
  if (was.fill == 0 || now.fill == 0 || dx < 0 || now.newestEnd < was.newestEnd ||
      now.oldestEnd < was.oldestEnd || was.newestEnd < now.oldestEnd)
    return false;

  const float s = now.deviceScale;
  const HistoryTimeline timeline(in.state, s);
  const float reach = HistoryCurveReach(now.view) + 1.f;
  // The whole device pixels of the plot: its partly covered edge columns
  // are redrawn with the strips below.
  const IRECT plot{std::ceil(kHistoryPlot.l * s), std::floor(kHistoryPlot.t * s),
                   std::floor(kHistoryPlot.r * s), std::ceil(kHistoryPlot.b * s)};
  // The newest columns: from the entry that was the newest (its join with
  // the next one is new), less how far a join reaches.
  const float right = timeline.X(was.newestEnd) - reach;
  // The oldest columns: where entries left, up to how far the join of the
  // one that is now the oldest reached; else only the partly covered edge.
  const float left =
      now.oldestEnd != was.oldestEnd ? timeline.X(now.oldestEnd) + reach : kHistoryPlot.l + 1.f;
  const float redrawn = (kHistoryPlot.r - right) + (left - kHistoryPlot.l);
  if (!(redrawn < 0.5f * kHistoryPlot.W()))
    return false;
  if (dx > 0 && !g.ScrollRect(*this, plot, static_cast<int>(dx)))
    return false;
  g.MarkRectDirty({right, kHistoryPlot.t, kHistoryPlot.r, kHistoryPlot.b});
  g.MarkRectDirty({kHistoryPlot.l, kHistoryPlot.t, left, kHistoryPlot.b});
  return true;
}

void AnalysisDisplaySurface::MarkChangedReadouts(const Shown& now) {
  for (int k = 0; k < now.readouts.count; ++k)
    if (std::strcmp(now.readouts.value[k], mShown.readouts.value[k]) != 0) {
      const IRECT r = ReadoutValueRECT(now.view, k);
      GetUI()->MarkRectDirty({r.l - 1, r.t - 1, r.r + 1, r.b + 1});
    }
}

} // namespace kest_ui

namespace kest_ui {

void AnalysisDisplaySurface::Draw(IGraphics& g) {
  if (!mInputs) {
    Surface::Draw(g);
    return;
  }
  DisplayInputs in = mInputs();
  const float s = g.GetTotalScale();
  const IRECT area = DevicePixels(kLayerArea, s);
  // The region being redrawn came from whole device pixels.
  const IRECT r = g.RedrawRegion();
  const IRECT region{std::round(r.l * s), std::round(r.t * s), std::round(r.r * s),
                     std::round(r.b * s)};
  // The history views need no layer: its memory goes until the Spectrum
  // view is back.
  if (in.view != kSpectrum)
    mLayer = {};
  if (in.view != kSpectrum ||
      !(region.l >= area.l && region.t >= area.t && region.r <= area.r && region.b <= area.b)) {
    Surface::Draw(g);
    return;
  }
  KeepSpectrumGeometry(in);
  const Layer& layer = PlotLayer(g, in);
  g.DrawPixels(layer.pixels, layer.left, layer.top);
  DrawAnalysisDisplay(g, in, DisplayPart::Curves);
}

const AnalysisDisplaySurface::Layer& AnalysisDisplaySurface::PlotLayer(IGraphics& g,
                                                                       const DisplayInputs& in) {
  const float s = g.GetTotalScale();
  Layer& l = mLayer;
  if (l.pixels && l.pair == in.pair && l.hold == in.hold && l.rangeBottom == in.rangeBottom &&
      l.rangeTop == in.rangeTop && l.rangeStep == in.rangeStep && l.change == in.change &&
      l.deviceScale == s)
    return l;
  // Rendered with every call of a full draw but the curves, so that its
  // pixels are those a redraw of the same area would give.
  const IRECT area = DevicePixels(kLayerArea, s);
  Canvas recorded;
  g.RecordInto(recorded, {area.l / s, area.t / s, area.r / s, area.b / s},
               [&] { DrawAnalysisDisplay(g, in, DisplayPart::Background); });
  const auto left = static_cast<int>(area.l), top = static_cast<int>(area.t);
  const auto right = static_cast<int>(area.r), bottom = static_cast<int>(area.b);
  Pixmap whole(right, bottom); // device pixels from the origin, as the backbuffer's
  g.GetRenderer().Render(recorded.List(), whole, s, ClipBox{area.l, area.t, area.r, area.b}, 0,
                         recorded.List().Size());
  auto pixels = std::make_shared<KeptPixels>(whole, left, top, right - left, bottom - top);
  l = {std::move(pixels), left,        top,          in.pair,   in.hold,
       in.rangeBottom,    in.rangeTop, in.rangeStep, in.change, s};
  return l;
}

const float* AnalysisDisplaySurface::BandX(const kest::SpectrumAnalyser& analyser, bool keep) {
  const std::vector<kest::SpectrumBand>& bands = analyser.mBands;
  if (bands.empty())
    return nullptr;
  const auto same = [&] {
    return std::equal(bands.begin(), bands.end(), mBandCentres.begin(), mBandCentres.end(),
                      [](const kest::SpectrumBand& b, double c) { return b.centreFrequency == c; });
  };
  if (same())
    return mBandX.data();
  if (!keep)
    return nullptr;
  // The bands follow the sample rate: new ones come with a new stream.
  mBandCentres.clear();
  mBandX.clear();
  for (const kest::SpectrumBand& b : bands) {
    mBandCentres.push_back(b.centreFrequency);
    mBandX.push_back(FrequencyX(b.centreFrequency));
  }
  return mBandX.data();
}

} // namespace kest_ui
