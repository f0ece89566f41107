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
using iplug::igraphics::Pixmap;

namespace {

constexpr int kLevels = 0, kSpectrum = 2;
// The history plot's clip, and the Spectrum view's two plots.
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
    mCurveRows[0].clear();
    mCurveRows[1].clear();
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
    in.liveBandX = BandX(in.live, true);
    in.chosenBandX = BandX(in.showingPeak ? in.atPeak : in.live, false);
    for (int plot = 0; plot < 2; ++plot)
      CurveRowsOf(in, plot, s, mNewRows[plot]);
  }
  bool marked = false;
  if (sameFrame && now.view == kSpectrum) {
    if (now.liveComputes != was.liveComputes)
      MarkCurves(0, mNewRows[0], s);
    // The change plot shows the analyser chosen: at a peak, a new live
    // spectrum leaves it as it is.
    const bool changeMoved = now.showingPeak ? now.peakComputes != was.peakComputes
                                             : now.liveComputes != was.liveComputes;
    if (changeMoved || now.showingPeak != was.showingPeak)
      MarkCurves(1, mNewRows[1], s);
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
  for (int plot = 0; plot < 2; ++plot) {
    if (now.view == kSpectrum)
      mCurveRows[plot].swap(mNewRows[plot]);
    else
      mCurveRows[plot].clear();
  }
}

void AnalysisDisplaySurface::CurveRowsOf(const DisplayInputs& in, int plot, float s,
                                         std::vector<CellRows>& out) {
  const IRECT d = DevicePixels(SpectrumCurveClip(plot == 0 ? 0 : 2), s);
  const int left = static_cast<int>(d.l), top = static_cast<int>(d.t),
            bottom = static_cast<int>(d.b);
  const int cells = (static_cast<int>(d.r) - left + kCellPixels - 1) / kCellPixels;
  out.assign(static_cast<std::size_t>(std::max(cells, 0)), CellRows{});
  // The stroke's default miter limit: a sharper join is bevelled.
  constexpr double kMiterLimit = 10.0;
  for (int curve = plot == 0 ? 0 : 2; curve <= (plot == 0 ? 1 : 2); ++curve) {
    const std::vector<CurvePoint>& p = CurvePoints(in)[curve];
    const double half = 0.5 * SpectrumCurveWidth(curve);
    // How far from its point the stroke's outline goes at a join: a miter
    // (or the inner sides' crossing) is 1 / cos(turn / 2) half widths out,
    // a bevel one. Where a direction is unclear, the longest a miter can be.
    const auto joinReach = [&](std::size_t i) {
      const bool before = i > 0 && !p[i].move, after = i + 1 < p.size() && !p[i + 1].move;
      if (!before || !after)
        return half;
      const double ax = p[i].x - p[i - 1].x, ay = p[i].y - p[i - 1].y;
      const double bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
      const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
      if (!(la > 1e-3 && lb > 1e-3))
        return kMiterLimit * half;
      const double cosHalf2 = 0.5 * (1.0 + (ax * bx + ay * by) / (la * lb));
      const double miter = cosHalf2 > 1e-12 ? 1.0 / std::sqrt(cosHalf2) : kMiterLimit + 1.0;
      // Near the limit either may be taken.
      return (miter <= kMiterLimit * 1.001 ? miter : 1.0) * half;
    };
    double reachBefore = half;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) {
        // The renderer joins the neighbours of a point it drops: all of it.
        out.assign(out.size(), CellRows{top, bottom});
        return;
      }
      const double reach = joinReach(i);
      if (i > 0 && !p[i].move) {
        const double e = std::max(reachBefore, reach) + 0.5;
        const double x0 = (std::min(p[i - 1].x, p[i].x) - e) * s - left;
        const double x1 = (std::max(p[i - 1].x, p[i].x) + e) * s - left;
        // A pixel more each way for the antialiased edge.
        const double y0 = std::max((std::min(p[i - 1].y, p[i].y) - e) * s - 1.0, d.t + 0.0);
        const double y1 = std::min((std::max(p[i - 1].y, p[i].y) + e) * s + 1.0, d.b + 0.0);
        if (x1 >= 0.0 && x0 < cells * double{kCellPixels} && y1 > y0) {
          const int c0 = std::max(static_cast<int>(std::floor(x0 / kCellPixels)), 0);
          const int c1 = std::min(static_cast<int>(std::floor(x1 / kCellPixels)), cells - 1);
          const int rowTop = static_cast<int>(std::floor(y0));
          const int rowBottom = static_cast<int>(std::ceil(y1));
          for (int c = c0; c <= c1; ++c) {
            CellRows& r = out[static_cast<std::size_t>(c)];
            if (r.Empty())
              r = {rowTop, rowBottom};
            else
              r = {std::min(r.top, rowTop), std::max(r.bottom, rowBottom)};
          }
        }
      }
      reachBefore = reach;
    }
  }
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

void AnalysisDisplaySurface::MarkCurves(int plot, const std::vector<CellRows>& now, float s) {
  IGraphics& g = *GetUI();
  const IRECT clip = SpectrumCurveClip(plot == 0 ? 0 : 2);
  const std::vector<CellRows>& was = mCurveRows[plot];
  if (was.size() != now.size() || now.empty()) {
    g.MarkRectDirty(clip);
    return;
  }
  const IRECT d = DevicePixels(clip, s);
  // Each rectangle costs a pass of its own through the frame: a cell joins
  // its neighbour's rectangle unless that covers this many pixels more
  // than the two apart would.
  constexpr int kPassPixels = 2048;
  int from = -1, top = 0, bottom = 0;
  const auto flush = [&](int to) {
    if (from < 0)
      return;
    const float l = d.l + static_cast<float>(from * kCellPixels);
    const float r = std::min(d.l + static_cast<float>(to * kCellPixels), d.r);
    g.MarkDeviceRectDirty({l, static_cast<float>(top), r, static_cast<float>(bottom)});
    from = -1;
  };
  const int cells = static_cast<int>(now.size());
  for (int c = 0; c < cells; ++c) {
    CellRows rows = now[static_cast<std::size_t>(c)];
    const CellRows& old = was[static_cast<std::size_t>(c)];
    if (rows.Empty())
      rows = old;
    else if (!old.Empty())
      rows = {std::min(rows.top, old.top), std::max(rows.bottom, old.bottom)};
    if (rows.Empty()) {
      flush(c);
      continue;
    }
    if (from >= 0) {
      const int width = (c - from) * kCellPixels;
      const int joinedTop = std::min(top, rows.top), joinedBottom = std::max(bottom, rows.bottom);
      const long joined = static_cast<long>(width + kCellPixels) * (joinedBottom - joinedTop);
      const long apart = static_cast<long>(width) * (bottom - top) +
                         static_cast<long>(kCellPixels) * (rows.bottom - rows.top) + kPassPixels;
      if (joined <= apart) {
        top = joinedTop;
        bottom = joinedBottom;
        continue;
      }
      flush(c);
    }
    from = c;
    top = rows.top;
    bottom = rows.bottom;
  }
  flush(cells);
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
  in.liveBandX = BandX(in.live, true);
  in.chosenBandX = BandX(in.showingPeak ? in.atPeak : in.live, false);
  in.curvePoints = CurvePoints(in);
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
  auto pixels = std::make_shared<Pixmap>(right - left, bottom - top);
  for (int y = top; y < bottom; ++y)
    std::memcpy(pixels->Row(y - top), whole.Row(y) + 4 * left,
                4 * static_cast<std::size_t>(right - left));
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
