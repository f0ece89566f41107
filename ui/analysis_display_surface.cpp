#include "ui/analysis_display_surface.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kest_ui {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace {

constexpr int kLevels = 0, kSpectrum = 2;
// The history plot's clip, and the Spectrum view's two plots.
constexpr IRECT kHistoryPlot{89, 130, 889, 303};
constexpr IRECT kSpectrumPlot{89, 130, 889, 239};
constexpr IRECT kChangePlot{89, 248, 889, 300};
constexpr IRECT kChangeCaption{281, 330, 451, 360};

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
    return;
  }
  const DisplayInputs in = mInputs();
  const Shown now = ShownOf(in, g->GetTotalScale());
  const Shown& was = mShown;
  const bool sameFrame = now.view == was.view && now.pair == was.pair && now.hold == was.hold &&
                         (now.showingPeak == was.showingPeak || now.view == kSpectrum) &&
                         now.rangeBottom == was.rangeBottom && now.rangeTop == was.rangeTop &&
                         now.rangeStep == was.rangeStep && now.depth == was.depth &&
                         now.change == was.change && now.state == was.state &&
                         now.restartCount == was.restartCount && now.sampleRate == was.sampleRate &&
                         now.deviceScale == was.deviceScale;
  bool marked = false;
  if (sameFrame && now.view == kSpectrum) {
    if (now.liveComputes != was.liveComputes)
      g->MarkRectDirty(kSpectrumPlot);
    if (now.liveComputes != was.liveComputes || now.peakComputes != was.peakComputes ||
        now.showingPeak != was.showingPeak)
      g->MarkRectDirty(kChangePlot);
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
