/*
 * Checks the analysis display by the commands it draws, not by pixels: boxes, colours, line
 * widths, texts, clips and path vertices. A fixture test fills mState or an analyser, takes
 * DisplayInputs from Inputs(), changes a few fields and calls Draw(), which records
 * DrawAnalysisDisplay. It then picks commands out of the list by kind, text size or position and
 * compares them with coordinates worked out here. The last test needs no drawing: it asks
 * HistoryTimeline directly where stream positions fall as time moves on.
 */
#include "ui/analysis_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/display_fixture.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {
namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;
using iplug::igraphics::PathVertex;
using testing::ElementsAre;
using testing::ElementsAreArray;
using namespace test;

// The level-range rows and the depth table, as the view state holds them.
struct Range {
  double bottom, top, step;
};
// From the third row on, the top of 6 is no whole number of steps above the bottom, so the highest
// grid line is 0 and the top edge has none.
constexpr Range kRanges[5] = {{-12, 3, 3}, {-24, 6, 6}, {-48, 6, 12}, {-72, 6, 24}, {-96, 6, 24}};

// GoogleTest builds a new fixture object for every test, so history, analysers and recorder never
// carry over from one test to the next.
class AnalysisDisplayTest : public testing::Test {
protected:
  AnalysisDisplayTest()
      : mLive(std::make_unique<kest::SpectrumAnalyser>()),
        mAtPeak(std::make_unique<kest::SpectrumAnalyser>()) {}

  // The defaults of a newly opened editor: Spectrum view, pair 0, spectrum
  // scale -72 to +6, change +/-6; Levels -12 to +3 and depth 6 elsewhere.
  DisplayInputs Inputs(int view = 2) const {
    // View 1 gets the spectrum row too, which does no harm: its grid follows depth, not the range,
    // as GridLineColoursPerView shows.
    const Range r = view == 0 ? kRanges[0] : kRanges[3];
    // The fields left out, pair, showingPeak and hold among them, keep their defaults; tests that
    // need others set them on the returned copy.
    return {.view = view,
            .rangeBottom = r.bottom,
            .rangeTop = r.top,
            .rangeStep = r.step,
            .depth = 6,
            .change = 6,
            .state = mState,
            .live = *mLive,
            .atPeak = *mAtPeak};
  }

  // Every drawing goes through the one mRecorder, and the tests finish reading a list before they
  // draw the next.
  const DisplayList& Draw(const DisplayInputs& in) {
    return mRecorder.Record([&in](IGraphics& g) { DrawAnalysisDisplay(g, in); });
  }

  // Colour and size are compared exactly, and the text must lie outside any clip. A missing text
  // ends only this helper, since ASSERT_NE returns from the function it stands in; the calling
  // test goes on to its next check.
  static void ExpectText(const DisplayList& list, std::string_view text, IRECT box, float size,
                         IColor colour) {
    SCOPED_TRACE(std::string(text));
    const DrawCommand* c = FindText(list, text);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->box, box);
    EXPECT_EQ(c->size, size);
    EXPECT_EQ(c->color, colour);
    EXPECT_EQ(c->font, "KestFont");
    EXPECT_FALSE(c->clipped);
  }

  // Horizontal grid lines: those from x 89 to 889 that are not the change
  // plot's zero line.
  static std::vector<const DrawCommand*> GridLines(const DisplayList& list) {
    // The match is on both ends, so the first legend stroke of the Levels view, which also starts
    // at x 89 but stops at 107, is left out. The result holds pointers to commands, so the list
    // must stay alive and unchanged while they are used.
    std::vector<const DrawCommand*> out;
    for (const DrawCommand* c : Commands(list, DrawOp::Line))
      if (c->points[0].x == 89 && c->points[1].x == 889 && c->points[0].y == c->points[1].y &&
          c->points[0].y != 274)
        out.push_back(c);
    return out;
  }

  kest::AnalysisState mState;
  // The spectrum tests with curves write mBands and the window maxima directly instead of calling
  // Compute, so that every expected coordinate follows from round numbers.
  std::unique_ptr<kest::SpectrumAnalyser> mLive, mAtPeak;
  Recorder mRecorder;
};

// Linear from r.top at y 131 down to r.bottom at bottomY, which is 238 for the spectrum plot and
// 302 for the levels plot. On the -72 to +6 row, -24 dB falls at 131 + 107 * 30 / 78, about
// 172.15. Nothing is clamped, so values outside the range land outside the plot.
float LevelY(double v, double bottomY, Range r) {
  return static_cast<float>(131 + (bottomY - 131) * (r.top - v) / (r.top - r.bottom));
}

TEST_F(AnalysisDisplayTest, DefaultSpectrumViewRightAfterOpening) {
  // Fewer than 4096 frames analysed: no bands, window maxima 0.
  FeedProgramme(mState, 0.05);
  // This and the check for empty bands after Compute secure the premise of the test. If either
  // failed, the display would have curves to draw and the expectations below would mean nothing.
  ASSERT_LT(mState.mValidSamples, 4096);
  mLive->Compute(mState, 0, mState.mNextPosition);
  ASSERT_TRUE(mLive->mBands.empty());

  const DisplayList& list = Draw(Inputs());

  const auto fills = Commands(list, DrawOp::FillRoundRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->box, (IRECT{28, 70, 1092, 372}));
  EXPECT_EQ(fills[0]->radius, 9);
  EXPECT_EQ(fills[0]->color, panel);
  const auto strokes = Commands(list, DrawOp::StrokeRoundRect);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0]->box, (IRECT{28, 70, 1092, 372}));
  EXPECT_EQ(strokes[0]->radius, 9);
  EXPECT_EQ(strokes[0]->width, 1);
  EXPECT_EQ(strokes[0]->color, rule);
  EXPECT_EQ(list.Commands()[0].op, DrawOp::FillRoundRect); // the panel lies under everything

  ExpectText(list, "STAGE SPECTRUM", {45, 77, 250, 109}, 22, ink);
  ExpectText(list, "dBFS", {30, 104, 89, 125}, 17, ink);

  // Grid: -72 .. 0 in steps of 24 over y 238 (-72 dB) to 131 (+6 dB).
  const auto grid = GridLines(list);
  // The next line up would be at -72 + 4 * 24 = 24 dB, above the top of +6, so there are four.
  ASSERT_EQ(grid.size(), 4u);
  const double values[] = {-72, -48, -24, 0};
  const char* texts[] = {"-72", "-48", "-24", "0"};
  for (int i = 0; i < 4; ++i) {
    const float y = LevelY(values[i], 238, kRanges[3]);
    EXPECT_FLOAT_EQ(grid[i]->points[0].y, y);
    EXPECT_EQ(grid[i]->width, 1);
    EXPECT_EQ(grid[i]->color, rule);
    ExpectText(list, texts[i], {33, y - 10, 86, y + 10}, 17, ink);
  }
  // A plain number beside the values from LevelY, so that an error in that helper cannot hide: the
  // bottom of the range is the plot's lower edge.
  EXPECT_FLOAT_EQ(grid[0]->points[0].y, 238);

  // Frequency grid: 20 Hz at x 89, 20 kHz at 889, three decades.
  const struct {
    double hz;
    const char* text;
  } freqs[] = {{20, "20"}, {100, "100"}, {1000, "1k"}, {10000, "10k"}, {20000, "20k"}};
  for (const auto& f : freqs) {
    // Each decade takes 800 / 3 pixels. For 100 Hz, log10(5) is about 0.699, which gives x 275.4.
    const float x = static_cast<float>(89 + 800 * std::log10(f.hz / 20) / 3);
    ExpectText(list, f.text, {x - 24, 305, x + 24, 329}, 17, ink);
    // One match anywhere in the list is enough, so the order in which the vertical lines are drawn
    // is left open.
    bool line = false;
    for (const DrawCommand* c : Commands(list, DrawOp::Line))
      line |= c->points[0] == iplug::igraphics::Point{x, 131} &&
              c->points[1] == iplug::igraphics::Point{x, 304} && c->width == 1 && c->color == rule;
    EXPECT_TRUE(line) << f.text;
  }

  ExpectText(list, "+/-6", {30, 246, 89, 270}, 16, ink);
  ExpectText(list, "dB", {30, 270, 89, 292}, 16, ink);
  ExpectText(list, "Input  /  Post-clip", {64, 331, 280, 359}, 18, ink);
  ExpectText(list, "Live change", {282, 331, 450, 359}, 18, amber);
  ExpectText(list, "Live spectrum", {915, 326, 1073, 358}, 18, ink);
  ExpectText(list, "CLIP DEPTH", {917, 142, 1070, 164}, 18, amber);
  ExpectText(list, "LIMIT GR", {917, 227, 1070, 249}, 18, sage);

  // No curves, and both readouts at zero.
  EXPECT_TRUE(Commands(list, DrawOp::StrokePath).empty());
  // Both readouts say the same here, so a search by text could not tell them apart. Their size of
  // 34 picks them out, and drawing order puts the clip readout before the limiter's.
  const auto readouts = [&] {
    std::vector<const DrawCommand*> out;
    for (const DrawCommand* c : Commands(list, DrawOp::Text))
      if (c->size == 34)
        out.push_back(c);
    return out;
  }();
  ASSERT_EQ(readouts.size(), 2u);
  EXPECT_EQ(readouts[0]->text, "0.0 dB");
  EXPECT_EQ(readouts[0]->box, (IRECT{913, 163, 1074, 204}));
  EXPECT_EQ(readouts[0]->color, amber);
  EXPECT_EQ(readouts[1]->text, "0.0 dB");
  EXPECT_EQ(readouts[1]->box, (IRECT{913, 248, 1074, 289}));
  EXPECT_EQ(readouts[1]->color, sage);

  // GridLines leaves out y 274, so the zero line of the change plot has to be looked for
  // separately.
  bool zeroLine = false;
  for (const DrawCommand* c : Commands(list, DrawOp::Line))
    zeroLine |= c->points[0] == iplug::igraphics::Point{89, 274} &&
                c->points[1] == iplug::igraphics::Point{889, 274} && c->color == rule &&
                c->width == 1;
  EXPECT_TRUE(zeroLine);
  for (const DrawCommand& c : list.Commands())
    EXPECT_FALSE(c.clipped) << "nothing clipped is drawn without curves";
}

TEST_F(AnalysisDisplayTest, SpectrumCurvesAndTheChangeCurveThatBreaksAtQuietBands) {
  // Live: three bands for the two spectrum curves. Chosen (live here): the
  // second band is quiet in both stages, so the change curve breaks there.
  mLive->mBands = {{20, -10, -12}, {200, -80, -78}, {2000, -30, -24}, {20000, -40, -43}};
  mLive->mWindowClipDepth = 4.56f;
  mLive->mWindowLimiterReduction = 0.04f;
  const DisplayList& list = Draw(Inputs());

  const auto paths = Commands(list, DrawOp::StrokePath);
  // The order matters below: the first stage's level, the second stage's level, then the change
  // between them.
  ASSERT_EQ(paths.size(), 3u);
  const float xs[] = {89, static_cast<float>(89 + 800 / 3.0), static_cast<float>(89 + 1600 / 3.0),
                      889};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const DrawCommand& p = *paths[c];
    EXPECT_TRUE(p.clipped);
    // The clip reaches one pixel beyond the plot's edges at 131 and 238, but sideways it ends
    // exactly at the plot.
    EXPECT_EQ(p.clip, (IRECT{89, 130, 889, 239}));
    EXPECT_EQ(p.color, c == 0 ? ink : amber);
    EXPECT_EQ(p.width, c == 0 ? 1.3f : 2.0f);
    const auto v = list.Path(p);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const kest::SpectrumBand& b = mLive->mBands[i];
      EXPECT_FLOAT_EQ(v[i].p.x, xs[i]);
      EXPECT_FLOAT_EQ(v[i].p.y, LevelY(c == 0 ? b.levelFirst : b.levelSecond, 238, kRanges[3]));
      // Only the first vertex starts a new stretch: the level curves run on through the quiet
      // band, where the change curve breaks.
      EXPECT_EQ(v[i].move, i == 0);
    }
  }

  const DrawCommand& change = *paths[2];
  EXPECT_TRUE(change.clipped);
  EXPECT_EQ(change.clip, (IRECT{89, 248, 889, 300}));
  EXPECT_EQ(change.color, amber);
  EXPECT_EQ(change.width, 1.8f);
  const auto v = list.Path(change);
  // The quiet band adds no vertex, and the one after it starts a new stretch. The change is the
  // second level less the first, and y is 274 - 26 * change / 6, so +6 dB gives 248 and -3 dB
  // gives 287.
  ASSERT_EQ(v.size(), 3u);
  // -2 dB, then (after the break) +6 dB at the top edge, then -3 dB.
  EXPECT_FLOAT_EQ(v[0].p.y, static_cast<float>(274 + 26 * 2 / 6.0));
  EXPECT_FLOAT_EQ(v[1].p.y, 248);
  EXPECT_FLOAT_EQ(v[2].p.y, 287);
  EXPECT_FLOAT_EQ(v[1].p.x, xs[2]);
  EXPECT_THAT((std::vector<bool>{v[0].move, v[1].move, v[2].move}), ElementsAre(true, true, false));

  // Readouts are rounded to one decimal: 4.56 becomes 4.6, and a reduction of 0.04 reads as 0.0.
  EXPECT_EQ(CountText(list, "4.6 dB"), 1);
  EXPECT_EQ(CountText(list, "0.0 dB"), 1);
  // The clip is removed after the curves: texts after them are unclipped.
  EXPECT_FALSE(list.Commands().back().clipped);
}

TEST_F(AnalysisDisplayTest, AtPeakTakesChangeAndReadoutsFromThePeakAnalyser) {
  // The live values differ from those at the peak, so a change curve or readout taken from the
  // wrong analyser would show: the live bands have no change at all, and their clip depth is 1.0.
  mLive->mBands = {{100, -20, -20}, {1000, -20, -20}};
  mLive->mWindowClipDepth = 1.0f;
  mAtPeak->mBands = {{100, -20, -26}, {1000, -90, -79}};
  mAtPeak->mWindowClipDepth = 7.25f;
  mAtPeak->mWindowLimiterReduction = 2.0f;
  DisplayInputs in = Inputs();
  in.pair = 1;
  in.showingPeak = true;
  in.change = 12;
  const DisplayList& list = Draw(in);

  const auto paths = Commands(list, DrawOp::StrokePath);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[1]->color, sage); // post-clip against output: output in sage
  EXPECT_EQ(list.Path(*paths[0]).size(), 2u);
  const auto change = list.Path(*paths[2]);
  // Even a single point is kept as a path here, whereas a history curve with one entry is not
  // stroked.
  ASSERT_EQ(change.size(), 1u); // the second band is quiet in both stages
  // -26 less -20 is a change of -6 dB, half of the 12 dB scale, so the point lies 13 pixels below
  // the zero line, at 287.
  EXPECT_FLOAT_EQ(change[0].p.y, 274 + 26 * 6 / 12.f);
  EXPECT_EQ(paths[2]->color, sage);

  ExpectText(list, "Post-clip  /  Output", {64, 331, 280, 359}, 18, ink);
  ExpectText(list, "Change at peak", {282, 331, 450, 359}, 18, sage);
  ExpectText(list, "+/-12", {30, 246, 89, 270}, 16, ink);
  // 7.25 is exact in binary and so a true tie between two decimals; the formatting settles it at
  // the even digit, 7.2.
  EXPECT_EQ(CountText(list, "7.2 dB"), 1);
  EXPECT_EQ(CountText(list, "2.0 dB"), 1);
  EXPECT_EQ(CountText(list, "1.0 dB"), 0);
}

TEST_F(AnalysisDisplayTest, QuietChangeBandsOnlyDrawNoChangeCurve) {
  // The louder stage of both bands is at -78 dB, which still counts as quiet. With no vertex left
  // the change path is missing altogether, while the two level curves remain.
  mLive->mBands = {{100, -78, -100}, {1000, -79, -78}};
  const DisplayList& list = Draw(Inputs());
  EXPECT_EQ(Commands(list, DrawOp::StrokePath).size(), 2u);
}

TEST_F(AnalysisDisplayTest, LevelsViewWithAnEmptyHistory) {
  const DisplayList& list = Draw(Inputs(0));

  EXPECT_TRUE(Commands(list, DrawOp::StrokePath).empty());
  ExpectText(list, "SIGNAL LEVELS", {45, 77, 250, 109}, 22, ink);
  ExpectText(list, "dBFS", {30, 104, 89, 125}, 17, ink);
  const char* headings[] = {"INPUT PEAK", "POST-CLIP PEAK", "OUTPUT PEAK"};
  const IColor colours[] = {ink, amber, sage};
  const char* names[] = {"Input", "Post-clip", "Output"};
  std::vector<const DrawCommand*> values;
  // All three values read the same in an empty history, so they are told apart by size and drawing
  // order rather than by text.
  for (const DrawCommand* c : Commands(list, DrawOp::Text))
    if (c->size == 26)
      values.push_back(c);
  ASSERT_EQ(values.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    // Headings are 65 pixels apart, at y 119, 184 and 249, each with its value box starting 19
    // pixels further down.
    const float y0 = 119.f + 65.f * k;
    ExpectText(list, headings[k], {912, y0, 1078, y0 + 21}, 17, colours[k]);
    EXPECT_EQ(values[k]->text, "-inf dBFS");
    EXPECT_EQ(values[k]->box, (IRECT{908, y0 + 19, 1082, y0 + 54}));
    EXPECT_EQ(values[k]->color, colours[k]);

    // Legend entries are 107 pixels apart, at x 89, 196 and 303: an 18-pixel stroke in the curve's
    // colour, then the name.
    const float x0 = 89.f + 107.f * k;
    ExpectText(list, names[k], {x0 + 20, 330, x0 + 87, 359}, 18, colours[k]);
    bool legend = false;
    for (const DrawCommand* c : Commands(list, DrawOp::Line))
      legend |= c->points[0] == iplug::igraphics::Point{x0, 345} &&
                c->points[1] == iplug::igraphics::Point{x0 + 18, 345} && c->width == 3 &&
                c->color == colours[k];
    EXPECT_TRUE(legend) << names[k];
  }
  ExpectText(list, "-6 s", {69, 303, 111, 329}, 17, ink);
  ExpectText(list, "Now", {851, 303, 895, 329}, 17, ink);
  ExpectText(list, "6 s history", {915, 326, 1073, 358}, 18, ink);
  EXPECT_EQ(FindText(list, "CLIP DEPTH"), nullptr);
}

TEST_F(AnalysisDisplayTest, LevelsViewDrawsThreePeakCurvesOverTheHistory) {
  // A full history; the current bucket's peaks are the readouts with an
  // otherwise quiet last quarter second.
  FillHistory(mState, 720, [](int j, kest::HistoryEntry& e) {
    e.inputPeak = j == 719 ? 0.f : 0.5f;
    e.postClipPeak = 0.25f;
    e.outputPeak = 1.f;
  });
  // 12000 frames are a quarter of a second at 48 kHz, the window the readouts look back over.
  // Silencing every bucket that ends within it leaves mCurrentBucket as their only source.
  for (kest::HistoryEntry& e : mState.mHistory)
    if (e.endPosition + 12000 >= mState.mNextPosition)
      e.inputPeak = e.postClipPeak = e.outputPeak = 0.f;
  // The post-clip peak is not set, so its readout must be -inf although older buckets hold 0.25.
  // The input's 0.5 reads -6.0 and the output's 1 reads 0.0.
  mState.mCurrentBucket.inputPeak = 0.5f;
  mState.mCurrentBucket.outputPeak = 1.f;
  const DisplayList& list = Draw(Inputs(0));

  const auto paths = Commands(list, DrawOp::StrokePath);
  ASSERT_EQ(paths.size(), 3u);
  const IColor colours[] = {ink, amber, sage};
  // The widths fall in drawing order, so where the curves coincide the earlier ones still show on
  // both sides of the later ones.
  const float widths[] = {3.8f, 2.6f, 1.4f};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(paths[k]->color, colours[k]);
    EXPECT_EQ(paths[k]->width, widths[k]);
    EXPECT_EQ(paths[k]->clip, (IRECT{89, 130, 889, 303}));
    EXPECT_TRUE(paths[k]->clipped);
    const auto v = list.Path(*paths[k]);
    ASSERT_EQ(v.size(), 720u);
    EXPECT_TRUE(v[0].move);
    EXPECT_FALSE(v[1].move);
    // The oldest bucket ended 719 buckets (5.99 s) before now; the newest
    // now, which sits on the device pixel nearest to x 889.
    EXPECT_NEAR(v[719].p.x, 889, 0.5);
    // Rounding now to a device pixel shifts all entries alike, so the distance between two of them
    // can be held to a much tighter tolerance than the place of either. 719 buckets of 400 frames
    // span about 798.9 of the 800 pixels.
    EXPECT_NEAR(v[719].p.x - v[0].p.x, 719 * 400 / 48000.0 / 6 * 800, 1e-3);
  }
  // A silent bucket sits at -240 dBFS, far below the plot (clipped away).
  EXPECT_FLOAT_EQ(list.Path(*paths[0])[719].p.y, LevelY(-240, 302, kRanges[0]));
  EXPECT_FLOAT_EQ(list.Path(*paths[0])[0].p.y, LevelY(20 * std::log10(0.5), 302, kRanges[0]));
  EXPECT_EQ(CountText(list, "-6.0 dBFS"), 1);
  EXPECT_EQ(CountText(list, "-inf dBFS"), 1);
  EXPECT_EQ(CountText(list, "0.0 dBFS"), 1);
}

TEST_F(AnalysisDisplayTest, ASingleHistoryEntryIsNotStroked) {
  // One entry makes one point, with no second one to draw a line to; both views with history
  // curves must leave the path out.
  FillHistory(mState, 1, [](int, kest::HistoryEntry& e) { e.inputPeak = 0.5f; });
  EXPECT_TRUE(Commands(Draw(Inputs(0)), DrawOp::StrokePath).empty());
  EXPECT_TRUE(Commands(Draw(Inputs(1)), DrawOp::StrokePath).empty());
}

TEST_F(AnalysisDisplayTest, ReductionViewWithDepthOneDecibel) {
  // Ten buckets of 400 frames are 4000 frames, well inside the quarter second of 12000, so all of
  // them count for the readouts.
  FillHistory(mState, 10, [](int j, kest::HistoryEntry& e) {
    e.clipDepth = 0.1f * j;
    e.limiterReduction = 2.f; // beyond the 1 dB depth: below the plot, clipped
  });
  // Less than the 0.9 of the newest history entry, so the readout of 0.9 proves that the maximum
  // covers the history as well as the current bucket.
  mState.mCurrentBucket.clipDepth = 0.75f;
  DisplayInputs in = Inputs(1);
  in.depth = 1;
  const DisplayList& list = Draw(in);

  ExpectText(list, "GAIN REDUCTION", {45, 77, 250, 109}, 22, ink);
  ExpectText(list, "dB", {30, 104, 89, 125}, 17, ink);
  const auto grid = GridLines(list);
  // The depth is split into quarters, 42.75 pixels each, with 0 at the top because reduction grows
  // downwards. The labels drop trailing zeros: 0.5, not 0.50.
  ASSERT_EQ(grid.size(), 5u);
  const char* texts[] = {"0", "0.25", "0.5", "0.75", "1"};
  for (int i = 0; i < 5; ++i) {
    const float y = static_cast<float>(131 + 171 * 0.25 * i);
    EXPECT_FLOAT_EQ(grid[i]->points[0].y, y);
    EXPECT_EQ(grid[i]->color, rule);
    ExpectText(list, texts[i], {33, y - 10, 86, y + 10}, 17, ink);
  }

  const auto paths = Commands(list, DrawOp::StrokePath);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->color, amber);
  EXPECT_EQ(paths[1]->color, sage);
  for (const DrawCommand* p : paths) {
    EXPECT_EQ(p->width, 1.7f);
    EXPECT_EQ(p->clip, (IRECT{89, 130, 889, 303}));
    EXPECT_EQ(list.Path(*p).size(), 10u);
  }
  EXPECT_FLOAT_EQ(list.Path(*paths[0])[5].p.y, static_cast<float>(131 + 171 * (0.1f * 5)));
  // 2 dB on a 1 dB scale gives y 473, far under the clip's end at 303: the vertex keeps its true
  // place and is not pulled to the edge.
  EXPECT_FLOAT_EQ(list.Path(*paths[1])[0].p.y, 131 + 171 * 2);

  ExpectText(list, "Clip depth  /  Limit GR", {62, 330, 368, 359}, 18, ink);
  ExpectText(list, "-6 s", {69, 303, 111, 329}, 17, ink);
  ExpectText(list, "Now", {851, 303, 895, 329}, 17, ink);
  ExpectText(list, "6 s history", {915, 326, 1073, 358}, 18, ink);
  // Readouts: the last quarter second's largest values.
  ExpectText(list, "0.9 dB", {913, 163, 1074, 204}, 34, amber);
  ExpectText(list, "2.0 dB", {913, 248, 1074, 289}, 34, sage);
  EXPECT_EQ(FindText(list, "Input"), nullptr);
}

TEST_F(AnalysisDisplayTest, GridLineColoursPerView) {
  struct Case {
    int view;
    Range range;
    std::vector<IColor> colours;
  };
  // Colours run from the first grid line drawn, in the level views the lowest. Only the Levels
  // view marks 0 dB in sage; the spectrum keeps it in the rule colour. The Reduction case has five
  // lines, where the range given would make six, because its grid comes from depth.
  const Case cases[] = {
      {0, kRanges[0], {rule, rule, rule, rule, sage, rule}}, // -12 .. 3: 0 dB in sage
      {0, kRanges[3], {rule, rule, rule, sage}},
      {1, kRanges[0], {rule, rule, rule, rule, rule}},
      {2, kRanges[0], {rule, rule, rule, rule, rule, rule}},
      {2, kRanges[4], {rule, rule, rule, rule, rule}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    DisplayInputs in = Inputs(c.view);
    in.rangeBottom = c.range.bottom;
    in.rangeTop = c.range.top;
    in.rangeStep = c.range.step;
    std::vector<IColor> colours;
    // The lines are read straight from the fresh drawing, before the next case records another.
    for (const DrawCommand* l : GridLines(Draw(in)))
      colours.push_back(l->color);
    EXPECT_THAT(colours, ElementsAreArray(c.colours));
  }
}

TEST_F(AnalysisDisplayTest, GridTextsOfEveryLevelRange) {
  // Listed from the bottom up, in drawing order. Only the first two rows reach their top value, 3
  // and 6; the others stop at 0, since one more step would pass 6.
  const std::vector<std::string> expected[5] = {{"-12", "-9", "-6", "-3", "0", "3"},
                                                {"-24", "-18", "-12", "-6", "0", "6"},
                                                {"-48", "-36", "-24", "-12", "0"},
                                                {"-72", "-48", "-24", "0"},
                                                {"-96", "-72", "-48", "-24", "0"}};
  for (int row = 0; row < 5; ++row) {
    DisplayInputs in = Inputs(0);
    in.rangeBottom = kRanges[row].bottom;
    in.rangeTop = kRanges[row].top;
    in.rangeStep = kRanges[row].step;
    std::vector<std::string> texts;
    // The level labels are the texts whose box starts at x 33; headings, units and time labels
    // start elsewhere.
    for (const DrawCommand* c : Commands(Draw(in), DrawOp::Text))
      if (c->box.l == 33)
        texts.push_back(c->text);
    EXPECT_EQ(texts, expected[row]) << row;
  }
}

TEST_F(AnalysisDisplayTest, HoldReadsHeldInEveryView) {
  // The word takes the place of the view's own caption, in the same box, so neither of the usual
  // captions may appear beside it.
  for (int view = 0; view < 3; ++view) {
    DisplayInputs in = Inputs(view);
    in.hold = true;
    const DisplayList& list = Draw(in);
    ExpectText(list, "Held", {915, 326, 1073, 358}, 18, ink);
    EXPECT_EQ(FindText(list, "Live spectrum"), nullptr);
    EXPECT_EQ(FindText(list, "6 s history"), nullptr);
  }
}

} // namespace
} // namespace kest_ui

namespace kest_ui {
namespace {

// Now sits on a whole device pixel: as time moves on, every entry moves by
// whole pixels and keeps its place within its pixel, at any scale, however
// long the stream has run.
TEST(HistoryTimeline, EntriesMoveByWholeDevicePixels) {
  struct Case {
    double scale;
    uint64_t start;
  };
  // The last start is thirty days of frames at 48 kHz, about 1.24e11. That is beyond 32 bits,
  // hence the ull suffix, and a float there could only tell positions 8192 frames apart.
  const Case cases[] = {
      {1.0, 0}, {1.5, 12345}, {2.0, 1u << 20}, {0.65, 77}, {3.0, 48000ull * 86400 * 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    kest::AnalysisState s;
    s.mSampleRate = 48000.0;
    const uint64_t end = c.start + 4000;
    s.mNextPosition = end + 100;
    const HistoryTimeline before(s, c.scale);
    // X gives layout units; multiplying by the scale turns them into device pixels, the unit in
    // which the movement has to be whole.
    const double x0 = before.X(end) * c.scale;
    // Half a device pixel is 0.5 / scale layout units, for instance a third of a unit at scale
    // 1.5.
    EXPECT_NEAR(before.X(s.mNextPosition), 889, 0.5 / c.scale);
    // At scale 1, 128 frames are about 0.36 pixels, so that step moves the picture by no pixel or
    // by one, while 48000 frames move it by about 133.
    for (uint64_t later : {128u, 960u, 1111u, 48000u}) {
      s.mNextPosition = end + 100 + later;
      const HistoryTimeline after(s, c.scale);
      // Entries travel left as time passes, so the older place less the newer one is positive.
      const double moved = x0 - after.X(end) * c.scale;
      // The entry must move by exactly as much as the anchor, which rules out any drift within its
      // pixel. The test relies on before keeping the anchor it was built with, although s has
      // moved on since.
      EXPECT_NEAR(moved, static_cast<double>(after.Anchor() - before.Anchor()), 2e-3) << later;
      // Each picture puts now within half a pixel of its exact place.
      EXPECT_NEAR(moved, later * c.scale * 800 / (6 * 48000.0), 1.0 + 1e-3) << later;
      EXPECT_NEAR(after.X(s.mNextPosition), 889, 0.5 / c.scale);
    }
  }
}

} // namespace
} // namespace kest_ui
