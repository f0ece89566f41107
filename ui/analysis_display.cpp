#include "ui/analysis_display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {

constexpr int kLevels = 0, kReduction = 1, kSpectrum = 2;

// The plot area; its bottom depends on the view.
constexpr double kPlotLeft = 89.0, kPlotRight = 889.0, kPlotTop = 131.0;
constexpr double kSpectrumBottom = 238.0, kHistoryBottom = 302.0;

// The change plot: zero at its middle, +-N at its edges.
constexpr double kChangeZero = 274.0, kChangeHalfHeight = 26.0;
// Bands where both stages are this quiet or quieter carry no usable change.
constexpr double kChangeFloorDb = -78.0;

constexpr IColor kStageColours[3] = {ink, amber, sage};

IColor StageColour(int stage) {
  return kStageColours[std::clamp(stage, 0, 2)];
}

bool Meets(const IRECT& a, const IRECT& b) {
  return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

// Whether a text in `box` can show in the area being redrawn: its box
// widened by its size on every side (glyphs stay well inside that) meets it.
bool TextShows(const IGraphics& g, float size, const IRECT& box) {
  return Meets({box.l - size, box.t - size, box.r + size, box.b + size}, g.RedrawRegion());
}

// A text that cannot show in the area being redrawn is left out.
void Text(IGraphics& g, float size, IColor colour, const char* str, IRECT box) {
  if (TextShows(g, size, box))
    g.DrawText(IText(size, colour, kFontKey), str, box);
}

// Value to height: Reduction maps 0..D downward, the other views map T..B.
struct VerticalScale {
  double mTop, mBottom, mT0, mT1;

  float Y(double v) const {
    return static_cast<float>(mTop + (mBottom - mTop) * (v - mT0) / (mT1 - mT0));
  }
};

VerticalScale ScaleFor(const DisplayInputs& in, double bottom) {
  if (in.view == kReduction)
    return {kPlotTop, bottom, 0.0, in.depth};
  return {kPlotTop, bottom, in.rangeTop, in.rangeBottom};
}

void GridLine(IGraphics& g, const DisplayInputs& in, const VerticalScale& scale, double v) {
  if (v == 0.0)
    v = 0.0; // never print "-0"
  const float y = scale.Y(v);
  // Formatted only where it shows: most redrawn areas are inside the plot.
  const IRECT box{33, y - 10, 86, y + 10};
  if (TextShows(g, 17, box)) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", v);
    Text(g, 17, ink, text, box);
  }
  const IColor colour = in.view == kLevels && v == 0.0 ? sage : rule;
  g.DrawLine(colour, static_cast<float>(kPlotLeft), y, static_cast<float>(kPlotRight), y, 1);
}

void DrawGrid(IGraphics& g, const DisplayInputs& in, const VerticalScale& scale) {
  if (in.view == kReduction) {
    for (int i = 0; i <= 4; ++i)
      GridLine(g, in, scale, i * in.depth * 0.25);
    return;
  }
  // A step that cannot advance would never end the loop.
  if (!(in.rangeStep > 0.0))
    return;
  for (int i = 0;; ++i) {
    const double v = in.rangeBottom + i * in.rangeStep;
    if (!(v <= in.rangeTop))
      break;
    GridLine(g, in, scale, v);
  }
}

void DrawSpectrum(IGraphics& g, const DisplayInputs& in, DisplayPart part) {
  const bool background = part != DisplayPart::Curves, curves = part != DisplayPart::Background;
  static constexpr int kFrequencies[] = {20, 100, 1000, 10000, 20000};
  for (int f : kFrequencies) {
    if (!background)
      break;
    const float x = FrequencyX(f);
    g.DrawLine(rule, x, 131, x, 304, 1);
    char label[12];
    if (f < 1000)
      std::snprintf(label, sizeof label, "%d", f);
    else
      std::snprintf(label, sizeof label, "%dk", f / 1000);
    Text(g, 17, ink, label, {x - 24, 305, x + 24, 329});
  }

  const IColor second = StageColour(in.pair + 1);
  // Only the points near the area being redrawn are recorded: the renderer
  // strokes just the segments near its clip anyway, so a curve cut where
  // it is still far from the area gives the same pixels there.
  const IRECT region = g.RedrawRegion();
  const float devicePixel = 1.f / std::max(g.GetTotalScale(), 0.1f);
  static std::vector<CurvePoint> points; // main thread; as long as the bands at most
  const auto recordNear = [&](int curve) {
    const IRECT clip = SpectrumCurveClip(curve);
    if (!curves || !Meets(clip, region))
      return false;
    const std::vector<CurvePoint>* kept = in.curvePoints ? &in.curvePoints[curve] : nullptr;
    if (!kept) {
      SpectrumCurvePoints(in, curve, points);
      kept = &points;
    }
    const std::vector<CurvePoint>& p = *kept;
    // Beyond how far a join reaches (half the width times the miter
    // limit), the antialiasing and the renderer's own margin.
    const float margin = 5.f * SpectrumCurveWidth(curve) + 2.f * devicePixel + 1.f;
    const auto byX = [](const CurvePoint& q, float x) { return q.x < x; };
    const auto from = std::lower_bound(p.begin(), p.end(), region.l - margin, byX);
    const auto to = std::lower_bound(from, p.end(), region.r + margin, byX);
    // One point more on each side: the first and the last segment lie
    // wholly outside, as the renderer would leave them out.
    const std::size_t first =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(from - p.begin() - 2, 0));
    const std::size_t last =
        std::min<std::size_t>(static_cast<std::size_t>(to - p.begin()) + 2, p.size());
    for (std::size_t i = first; i < last; ++i) {
      if (i == first || p[i].move)
        g.PathMoveTo(p[i].x, p[i].y);
      else
        g.PathLineTo(p[i].x, p[i].y);
    }
    return last > first;
  };
  g.PathClipRegion(SpectrumCurveClip(0));
  for (int c = 0; c < 2; ++c) {
    g.PathClear();
    if (recordNear(c))
      g.PathStroke(c == 0 ? ink : second, SpectrumCurveWidth(c));
  }
  g.PathClipRegion();

  if (background) {
    char changeText[24];
    std::snprintf(changeText, sizeof changeText, "+/-%d", static_cast<int>(in.change));
    Text(g, 16, ink, changeText, {30, 246, 89, 270});
    Text(g, 16, ink, "dB", {30, 270, 89, 292});
    g.DrawLine(rule, 89, static_cast<float>(kChangeZero), 889, static_cast<float>(kChangeZero), 1);
  }

  g.PathClear();
  g.PathClipRegion(SpectrumCurveClip(2));
  if (recordNear(2))
    g.PathStroke(second, SpectrumCurveWidth(2));
  g.PathClipRegion();

  if (!background)
    return;
  Text(g, 18, ink, in.pair == 0 ? "Input  /  Post-clip" : "Post-clip  /  Output",
       {64, 331, 280, 359});
  Text(g, 18, second, in.showingPeak ? "Change at peak" : "Live change", {282, 331, 450, 359});
}

constexpr float kLevelWidths[3] = {3.8f, 2.6f, 1.4f};
constexpr float kReductionWidth = 1.7f;

void DrawHistory(IGraphics& g, const DisplayInputs& in, const VerticalScale& scale) {
  const kest::AnalysisState& s = in.state;
  constexpr int kLength = kest::AnalysisState::kHistoryLength;
  const bool levels = in.view == kLevels;
  const HistoryTimeline timeline(s, g.GetTotalScale());
  // Points beyond this reach of the redrawn area cannot touch it; the path
  // starts at the last point before and ends at the first point after.
  const IRECT region = g.RedrawRegion();
  const float reach = HistoryCurveReach(in.view) + 1.f;
  const float lo = region.l - reach, hi = region.r + reach;

  g.PathClipRegion({89, 130, 889, 303});
  const int curves = levels ? 3 : 2;
  for (int k = 0; k < curves; ++k) {
    g.PathClear();
    const auto value = [&](const kest::HistoryEntry& e) {
      if (levels) {
        const float peak = k == 0 ? e.inputPeak : k == 1 ? e.postClipPeak : e.outputPeak;
        return 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-12));
      }
      return static_cast<double>(k == 0 ? e.clipDepth : e.limiterReduction);
    };
    const auto entry = [&](int j) -> const kest::HistoryEntry& {
      return s.mHistory[(s.mHistoryWriteIndex - s.mHistoryFill + kLength + j) % kLength];
    };
    // x grows with j: the walk starts at the last entry left of the reach.
    int j = 0;
    for (int n = s.mHistoryFill; n > 0;) {
      const int half = n / 2;
      if (timeline.X(entry(j + half).endPosition) < lo) {
        j += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    j = std::max(j - 1, 0);
    const kest::HistoryEntry* before = nullptr;
    float beforeX = 0.f;
    bool started = false;
    for (; j < s.mHistoryFill; ++j) {
      const kest::HistoryEntry& e = entry(j);
      const float x = timeline.X(e.endPosition);
      if (x < lo) {
        before = &e;
        beforeX = x;
        continue;
      }
      if (!started) {
        if (before)
          g.PathMoveTo(beforeX, scale.Y(value(*before)));
        else
          g.PathMoveTo(x, scale.Y(value(e)));
        started = true;
        if (!before)
          continue;
      }
      g.PathLineTo(x, scale.Y(value(e)));
      if (x > hi)
        break;
    }
    if (s.mHistoryFill > 1) {
      if (levels)
        g.PathStroke(StageColour(k), kLevelWidths[k]);
      else
        g.PathStroke(StageColour(k + 1), kReductionWidth);
    }
  }
  g.PathClipRegion();

  if (levels) {
    static constexpr const char* kNames[3] = {"Input", "Post-clip", "Output"};
    for (int k = 0; k < 3; ++k) {
      const float x0 = 89.f + 107.f * k;
      g.DrawLine(StageColour(k), x0, 345, x0 + 18, 345, 3);
      Text(g, 18, StageColour(k), kNames[k], {x0 + 20, 330, x0 + 87, 359});
    }
  } else {
    Text(g, 18, ink, "Clip depth  /  Limit GR", {62, 330, 368, 359});
  }
  Text(g, 17, ink, "-6 s", {69, 303, 111, 329});
  Text(g, 17, ink, "Now", {851, 303, 895, 329});
}

void DrawReadouts(IGraphics& g, const DisplayInputs& in) {
  // The column's texts lie within a margin of its values' boxes; formatted
  // only when the area being redrawn meets it.
  const int count = in.view == kLevels ? 3 : 2;
  const IRECT top = ReadoutValueRECT(in.view, 0), bottom = ReadoutValueRECT(in.view, count - 1);
  if (!TextShows(g, 34, {top.l, top.t - 24, top.r, bottom.b}))
    return;
  const ReadoutTexts texts = ReadoutTextsOf(in);
  if (in.view == kLevels) {
    static constexpr const char* kHeadings[3] = {"INPUT PEAK", "POST-CLIP PEAK", "OUTPUT PEAK"};
    for (int k = 0; k < 3; ++k) {
      const float y0 = 119.f + 65.f * k;
      Text(g, 17, StageColour(k), kHeadings[k], {912, y0, 1078, y0 + 21});
      Text(g, 26, StageColour(k), texts.value[k], ReadoutValueRECT(in.view, k));
    }
    return;
  }
  static constexpr const char* kHeadings[2] = {"CLIP DEPTH", "LIMIT GR"};
  for (int k = 0; k < 2; ++k) {
    const float y0 = 142.f + 85.f * k;
    Text(g, 18, StageColour(k + 1), kHeadings[k], {917, y0, 1070, y0 + 22});
    Text(g, 34, StageColour(k + 1), texts.value[k], ReadoutValueRECT(in.view, k));
  }
}

} // namespace

namespace {

constexpr IRECT kPanelBounds{28, 70, 1092, 372};
constexpr float kPanelRadius = 9;

} // namespace

IRECT AnalysisDisplayOpaqueRECT() {
  // A corner's arc stays within r (1 - 1/sqrt 2) of the edges on the
  // diagonal; one unit more keeps clear of its antialiased pixels.
  constexpr float inset = kPanelRadius * 0.293f + 1.f;
  return {kPanelBounds.l + inset, kPanelBounds.t + inset, kPanelBounds.r - inset,
          kPanelBounds.b - inset};
}

void DrawAnalysisDisplay(IGraphics& g, const DisplayInputs& in, DisplayPart part) {
  const bool spectrum = in.view == kSpectrum;
  if (part == DisplayPart::Curves) {
    if (spectrum)
      DrawSpectrum(g, in, part);
    return;
  }
  const IRECT bounds = kPanelBounds;
  // An area inside the panel's square middle meets neither its rounded
  // corners nor its border: there the panel is a plain rectangle.
  const IRECT region = g.RedrawRegion(), inside = AnalysisDisplayOpaqueRECT();
  if (region.l >= inside.l && region.t >= inside.t && region.r <= inside.r &&
      region.b <= inside.b) {
    g.FillRoundRect(panel, {region.l - 1, region.t - 1, region.r + 1, region.b + 1}, 0);
  } else {
    g.FillRoundRect(panel, bounds, kPanelRadius);
    g.DrawRoundRect(rule, bounds, kPanelRadius, 1);
  }

  static constexpr const char* kTitles[3] = {"SIGNAL LEVELS", "GAIN REDUCTION", "STAGE SPECTRUM"};
  Text(g, 22, ink, kTitles[std::clamp(in.view, 0, 2)], {45, 77, 250, 109});
  Text(g, 17, ink, in.view == kReduction ? "dB" : "dBFS", {30, 104, 89, 125});

  const VerticalScale scale = ScaleFor(in, spectrum ? kSpectrumBottom : kHistoryBottom);
  DrawGrid(g, in, scale);

  if (spectrum)
    DrawSpectrum(g, in, part);
  else
    DrawHistory(g, in, scale);

  DrawReadouts(g, in);

  const char* status = in.hold ? "Held" : spectrum ? "Live spectrum" : "6 s history";
  Text(g, 18, ink, status, {915, 326, 1073, 358});
}

// 20 Hz at the left edge, 20 kHz at the right: three decades over 800 units.
float FrequencyX(double hz) {
  return static_cast<float>(kPlotLeft + 800.0 * std::log10(hz / 20.0) / 3.0);
}

void SpectrumCurvePoints(const DisplayInputs& in, int curve, std::vector<CurvePoint>& out) {
  out.clear();
  const bool change = curve == 2;
  const kest::SpectrumAnalyser& analyser = change && in.showingPeak ? in.atPeak : in.live;
  const float* xs = change ? in.chosenBandX : in.liveBandX;
  const std::vector<kest::SpectrumBand>& bands = analyser.mBands;
  const VerticalScale scale = ScaleFor(in, kSpectrumBottom);
  bool startSubpath = true;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const kest::SpectrumBand& band = bands[i];
    const float x = xs ? xs[i] : FrequencyX(band.centreFrequency);
    if (!change) {
      out.push_back({x, scale.Y(curve == 0 ? band.levelFirst : band.levelSecond), i == 0});
      continue;
    }
    // A band where both stages are too quiet breaks the change curve.
    if (std::max(band.levelFirst, band.levelSecond) <= kChangeFloorDb) {
      startSubpath = true;
      continue;
    }
    const float y = static_cast<float>(
        kChangeZero - kChangeHalfHeight * (band.levelSecond - band.levelFirst) / in.change);
    out.push_back({x, y, startSubpath});
    startSubpath = false;
  }
}

float SpectrumCurveWidth(int curve) {
  return curve == 0 ? 1.3f : curve == 1 ? 2.0f : 1.8f;
}

IRECT SpectrumCurveClip(int curve) {
  return curve == 2 ? IRECT{89, 248, 889, 300} : IRECT{89, 130, 889, 239};
}

HistoryTimeline::HistoryTimeline(const kest::AnalysisState& state, double deviceScale)
    : mScale(deviceScale > 0.0 ? deviceScale : 1.0), mNext(state.mNextPosition) {
  const double rate = state.mSampleRate > 0.0 ? state.mSampleRate : 1.0;
  mPixelsPerFrame = mScale * (kPlotRight - kPlotLeft) / (6.0 * rate);
  const double now = mPixelsPerFrame * static_cast<double>(mNext);
  const double anchor = std::nearbyint(now);
  mAnchor = static_cast<int64_t>(anchor);
  mOffset = anchor - now; // within half a pixel
}

float HistoryTimeline::X(uint64_t end) const {
  // Ages are small numbers even when positions are not.
  const double age = static_cast<double>(static_cast<int64_t>(mNext - end));
  return static_cast<float>(kPlotRight - (age * mPixelsPerFrame + mOffset) / mScale);
}

float HistoryCurveReach(int view) {
  // Every point lies right of the one before (later entries end later), so
  // each piece of the stroke stays within half the width of its points
  // sideways: a segment's sides are offset along its normal, whose sideways
  // part is at most half the width; a miter's tip lies at (n0 + n1) w/2 /
  // (1 + d0.d1) from its point, and for directions a0, a1 within 90 degrees
  // of rightward that sideways part, (sin a0 + sin a1) / (1 + cos(a0 - a1))
  // times w/2, is at most w/2; a bevel's and the inner side's corners lie on
  // the normals or between them. The limit of 10 only bounds how far up or
  // down a spike reaches.
  return 0.5f * (view == kLevels ? kLevelWidths[0] : kReductionWidth);
}

namespace {

// `v` to one decimal, as "%.1f" prints it in the C locale, then `unit`:
// to_chars rounds the same way and skips printf's stream and locale
// machinery, which cost more than the rest of the readouts' work (they are
// formatted on every tick to see whether they changed).
void Tenths(char (&out)[32], double v, const char* unit) {
  const std::to_chars_result r = std::to_chars(out, out + 20, v, std::chars_format::fixed, 1);
  char* end = r.ec == std::errc{} ? r.ptr : out;
  const std::size_t n = std::min(std::strlen(unit), static_cast<std::size_t>(out + 31 - end));
  std::memcpy(end, unit, n);
  end[n] = '\0';
}

} // namespace

ReadoutTexts ReadoutTextsOf(const DisplayInputs& in) {
  ReadoutTexts t;
  if (in.view == kLevels) {
    const std::array<float, 3> peaks = in.state.RecentPeaks();
    t.count = 3;
    for (int k = 0; k < 3; ++k) {
      if (peaks[k] > 0.f)
        Tenths(t.value[k], 20.0 * std::log10(std::max(static_cast<double>(peaks[k]), 1e-12)),
               " dBFS");
      else
        std::strcpy(t.value[k], "-inf dBFS");
    }
    return t;
  }
  float values[2];
  if (in.view == kSpectrum) {
    const kest::SpectrumAnalyser& chosen = in.showingPeak ? in.atPeak : in.live;
    values[0] = chosen.mWindowClipDepth;
    values[1] = chosen.mWindowLimiterReduction;
  } else {
    values[0] = in.state.RecentReduction(0);
    values[1] = in.state.RecentReduction(1);
  }
  t.count = 2;
  for (int k = 0; k < 2; ++k)
    Tenths(t.value[k], static_cast<double>(values[k]), " dB");
  return t;
}

IRECT ReadoutValueRECT(int view, int k) {
  if (view == kLevels) {
    const float y0 = 119.f + 65.f * k;
    return {908, y0 + 19, 1082, y0 + 54};
  }
  const float y0 = 142.f + 85.f * k;
  return {913, y0 + 21, 1074, y0 + 62};
}

DisplayInputs DisplayInputsOf(const kest::AnalysisController& analysis) {
  const kest::AnalysisViewState& v = analysis.View();
  const kest::LevelRange& range =
      kest::LevelRangeAt(v.view == kest::kLevelsView ? v.levelsScale : v.spectrumScale);
  return DisplayInputs{.view = v.view,
                       .pair = v.pair,
                       .hold = v.hold,
                       .showingPeak = v.showingPeak,
                       .rangeBottom = range.bottom,
                       .rangeTop = range.top,
                       .rangeStep = range.gridStep,
                       .depth = kest::DepthAt(v.depthScale),
                       .change = kest::DepthAt(v.changeScale),
                       .state = analysis.Shown(),
                       .live = analysis.LiveAnalyser(),
                       .atPeak = analysis.PeakAnalyser()};
}

} // namespace kest_ui
