// Frames of an editor-like layout driven through the graphics context: 26
// controls over a full-canvas background image (6 knobs with rotated knob
// images, a slider, 3 switches, 8 buttons, 4 selectors of which 3 are
// hidden, an analysis panel with three 720-point paths, a readout and a
// caption), at draw scales 1.0 and 1.5. Measured: the frame after one small
// control (a switch) was marked, a full frame (everything marked), and, as
// the reference that exists without the context, recording the same
// controls into a canvas and rendering the whole display list directly.
// Time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "framework/editor/icontrol.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/param/iparam.h"

using namespace iplug::igraphics;

namespace {

constexpr IColor kInk{233, 229, 217, 255}, kAmber{247, 178, 66, 255}, kSage{163, 194, 169, 255},
    kPanel{16, 20, 17, 255}, kRule{69, 76, 65, 255};

class Surface : public IControl {
public:
  // The callback runs at each draw, long after Layout has returned, so anything it captures must
  // be held by value, as the panel bitmap is.
  Surface(const IRECT& r, std::function<void(IGraphics&)> draw)
      : IControl(r), mDraw(std::move(draw)) {
    SetIgnoreMouse(true);
  }
  void Draw(IGraphics& g) override { mDraw(g); }

private:
  std::function<void(IGraphics&)> mDraw;
};

class Knob : public IKnobControlBase {
public:
  // The bounds reach past the dial: 5 units at each side, 30 above for the caption and 35 below
  // for the readout. A radius of 43 gives a rectangle 96 wide and 151 high.
  Knob(float cx, float cy, float r, int param, IBitmap image)
      : IKnobControlBase({cx - r - 5, cy - r - 30, cx + r + 5, cy + r + 35}, param), mCX(cx),
        mCY(cy), mR(r), mImage(std::move(image)) {}
  void Draw(IGraphics& g) override {
    // Maps 0..1 onto a 270 degree sweep centred on the top: 0 gives -135, 0.5 gives 0, 1 gives
    // 135, and a value of 0.3 gives -54.
    const auto theta = static_cast<float>(270.0 * mValue - 135.0);
    g.DrawArc(kRule, mCX, mCY, mR, -135, 135, 5);
    // At zero both ends of the arc would be -135, so only the track is drawn.
    if (mValue > 0)
      g.DrawArc(kAmber, mCX, mCY, mR, -135, theta, 5);
    // The origin moves to the dial's centre before the rotation, so the image, whose rectangle is
    // symmetric about the origin, turns in place. The restore has to come before the texts, which
    // are given in canvas coordinates.
    g.PathTransformSave();
    g.PathTransformTranslate(mCX, mCY);
    g.PathTransformRotate(theta);
    g.DrawFittedBitmap(mImage, {4 - mR, 4 - mR, mR - 4, mR - 4});
    g.PathTransformRestore();
    g.DrawText(IText(19, kInk, "KestFont"), "In Gain", {mRECT.l, mRECT.t, mRECT.r, mCY - mR - 5});
    g.DrawText(IText(20, kAmber, "KestFont"), "-4.5 dB", {mRECT.l, mCY + mR + 3, mRECT.r, mRECT.b});
  }

private:
  float mCX, mCY, mR;
  IBitmap mImage;
};

class Box : public IControl {
public:
  // Only the pointer to the label is kept, so the text must outlive the control; the labels passed
  // in Layout are string literals.
  Box(const IRECT& r, const char* label, int param = kNoParameter)
      : IControl(r, param), mLabel(label) {}
  void Draw(IGraphics& g) override {
    // A value above 0.5 counts as on. The switches' parameters 7, 8 and 9 default to 0.65, 0.70
    // and 0.75, all on that side.
    const IColor c = mValue > 0.5 ? kAmber : kRule;
    g.FillRoundRect(kPanel, mRECT, 3);
    g.DrawRoundRect(c, mRECT, 3, 1);
    g.DrawText(IText(18, mValue > 0.5 ? kAmber : kInk, "KestFont"), mLabel, mRECT);
  }

private:
  const char* mLabel;
};

class Slider : public ISliderControlBase {
public:
  Slider(const IRECT& r, int param) : ISliderControlBase(r, param, EDirection::Horizontal) {}
  // Draw depends on this track: it leaves 125 units on the left for the caption and 76 on the
  // right for the readout. The rectangle 35..531 gives a track from 160 to 455.
  void OnResize() override { mTrack = {mRECT.l + 125, mRECT.t, mRECT.r - 76, mRECT.b}; }
  void Draw(IGraphics& g) override {
    const float m = mRECT.MH();
    g.DrawText(IText(18, kInk, "KestFont"), "Clip threshold",
               {mRECT.l, mRECT.t, mTrack.l, mRECT.b});
    g.DrawLine(kRule, mTrack.l, m, mTrack.r, m, 3);
    // The handle's centre runs the full track, so at either end half of it lies outside. At 0.45
    // it sits at 160 + 0.45 * 295 = 292.75.
    g.FillCircle(kAmber, mTrack.l + static_cast<float>(mValue) * (mTrack.r - mTrack.l), m, 6);
    g.DrawText(IText(18, kAmber, "KestFont"), "-9.0 dB", {mTrack.r, mRECT.t, mRECT.r, mRECT.b});
  }
};

// Coordinates are absolute canvas units, not relative to a control, so they must move together
// with the rectangle Layout attaches this function to.
void DrawAnalysis(IGraphics& g) {
  g.FillRoundRect(kPanel, {28, 70, 1092, 372}, 9);
  g.DrawRoundRect(kRule, {28, 70, 1092, 372}, 9, 1);
  for (int i = 0; i < 4; ++i) {
    const float y = 131.f + 57.f * static_cast<float>(i);
    g.DrawLine(kRule, 89, y, 889, y, 1);
  }
  // One unit beyond the outer grid lines at 131 and 302, so that strokes stay inside the plot.
  g.PathClipRegion({89, 130, 889, 303});
  const float widths[] = {3.8f, 2.6f, 1.4f};
  const IColor colours[] = {kInk, kAmber, kSage};
  for (int k = 0; k < 3; ++k) {
    g.PathClear();
    for (int j = 0; j < 720; ++j) {
      // Dividing by 719, the last index, puts the first point on 89 and the last exactly on 889.
      const float x = 89.f + 800.f * static_cast<float>(j) / 719.f;
      // A slow wave of about 126 points with a ripple of about 7 points on it keeps neighbouring
      // segments at differing slopes. The sum stays within 200 +/- 48, inside the clip; k shifts
      // the slow wave by one radian per trace.
      const float y = 200.f +
                      40.f * std::sin(0.05f * static_cast<float>(j) + static_cast<float>(k)) +
                      8.f * std::sin(0.9f * static_cast<float>(j));
      if (j == 0)
        g.PathMoveTo(x, y);
      else
        g.PathLineTo(x, y);
    }
    g.PathStroke(colours[k], widths[k]);
  }
  // Lifts the clip: the readouts below start at x 908, to the right of its edge at 889.
  g.PathClipRegion();
  for (int k = 0; k < 3; ++k) {
    const float y0 = 119.f + 65.f * static_cast<float>(k);
    g.DrawText(IText(17, colours[k], "KestFont"), "INPUT PEAK", {912, y0, 1078, y0 + 21});
    g.DrawText(IText(26, colours[k], "KestFont"), "-3.2 dBFS", {908, y0 + 19, 1082, y0 + 54});
  }
}

class BenchDelegate : public IGEditorDelegate {
public:
  // The parameters exist before an editor can be opened, since controls look them up by index.
  // Defaults rise from 0.30 to 0.75 in steps of 0.05, so the controls show differing positions.
  BenchDelegate() {
    for (auto& p : mParams)
      p = std::make_unique<iplug::IParam>();
    for (int i = 0; i < 10; ++i)
      mParams[i]->InitDouble("P", 0.3 + 0.05 * i, 0.0, 1.0, 0.01);
    // The fixed coordinates in Layout count on this 1120 x 710 canvas.
    mMakeGraphicsFunc = [](IGEditorDelegate& d) {
      return std::make_unique<IGraphics>(d, 1120, 710, 60, 1.f);
    };
    mLayoutFunc = [](IGraphics& g) { Layout(g); };
  }
  int NParams() const override { return 10; }
  const iplug::IParam* GetParam(int i) const override { return mParams[i].get(); }
  // There is no host here: a value set in the editor goes straight into the parameter, and the two
  // gesture calls below do nothing.
  void SendParameterValueFromUI(int i, double v) override { mParams[i]->SetNormalized(v); }
  void BeginInformHostOfParamChangeFromUI(int) override {}
  void EndInformHostOfParamChangeFromUI(int) override {}

  // The order of attachment is the order of drawing, so the full-canvas background comes first. A
  // control added or removed here also changes the count that OpenAt checks.
  static void Layout(IGraphics& g) {
    g.LoadFont("KestFont", "Roboto-Regular.ttf");
    const IBitmap panel = g.LoadBitmap("kest-v2-panel.png");
    const IBitmap knob = g.LoadBitmap("kest-v2-knob.png");
    g.AttachControl(new Surface({0, 0, 1120, 710}, [panel](IGraphics& gr) {
      gr.DrawFittedBitmap(panel, {0, 0, 1120, 710});
      gr.DrawText(IText(30, kInk, "KestFont"), "K E S T", {28, 10, 300, 60});
      gr.DrawLine(kRule, 28, 388, 1092, 388, 1);
      gr.DrawLine(kRule, 560, 396, 560, 690, 1);
    }));
    g.AttachControl(new Surface({28, 70, 1092, 372}, DrawAnalysis), 100);
    // Three selectors share one rectangle under tags 101 to 103; only the last, 103, is left
    // visible.
    for (int i = 0; i < 3; ++i)
      g.AttachControl(new Box({251, 80, 458, 106}, "-60 dB"), 101 + i)->Hide(i != 2);
    g.AttachControl(new Box({465, 80, 663, 106}, "+/-6 dB"), 104);
    g.AttachControl(
        new Surface({732, 13, 1010, 61},
                    [](IGraphics& gr) {
                      gr.FillRoundRect(kPanel, {732, 13, 1010, 61}, 5);
                      gr.DrawText(IText(26, kInk, "KestFont"), "-23.0", {800, 13, 940, 61});
                    }),
        105);
    const char* buttons[] = {"Reset", "Levels",  "Reduction", "Spectrum",
                             "Hold",  "Clipper", "Limiter",   "At peak"};
    const IRECT rects[] = {{1016, 24, 1081, 51}, {768, 80, 862, 106}, {868, 80, 962, 106},
                           {968, 80, 1062, 106}, {675, 80, 752, 106}, {620, 332, 703, 359},
                           {710, 332, 793, 359}, {808, 332, 889, 359}};
    for (int i = 0; i < 8; ++i)
      g.AttachControl(new Box(rects[i], buttons[i]));
    g.AttachControl(new Box({448, 399, 534, 428}, "Active", 7));
    g.AttachControl(new Box({992, 399, 1078, 428}, "Active", 8));
    // Parameter 3 is left out because the slider has it. Tags are 200 plus the parameter, which is
    // how the benchmarks find knob 201 and switch 209.
    const int params[] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
      // Each group of three is one large knob and two small ones, the second group 548 units to
      // the right. For i = 4: radius 43, centre x 318 + 548 = 866.
      const float r = i % 3 == 0 ? 63.f : 43.f;
      const float cx = (i % 3 == 0 ? 131.f : i % 3 == 1 ? 318.f : 461.f) + (i >= 3 ? 548.f : 0.f);
      g.AttachControl(new Knob(cx, 555.f - r / 3.f, r, params[i], knob), 200 + params[i]);
    }
    g.AttachControl(new Slider({35, 627, 531, 665}, 3), 203);
    g.AttachControl(new Box({596, 632, 756, 662}, "Constant gain", 9), 209);
    g.AttachControl(new Surface({790, 628, 1068, 666}, [](IGraphics& gr) {
      gr.DrawText(IText(18, kInk, "KestFont"), "Threshold  /  Ceiling", {790, 628, 1068, 666});
    }));
    // The upper limit must not fall below 1.5, the larger draw scale the benchmarks ask for.
    g.SetScaleConstraints(0.65f, 1.5f);
    g.AttachCornerResizer(EUIResizerMode::Scale, false, {0, 0, 0, 10}, {0, 0, 0, 255},
                          {0, 0, 0, 255}, 20);
    g.EnableTooltips(true);
  }

private:
  std::unique_ptr<iplug::IParam> mParams[10];
};

// Opens the editor at range(0) per cent and draws one frame, so the first complete drawing stays
// out of the timings. The delegate must stay alive as long as the returned pointer is used.
IGraphics* OpenAt(BenchDelegate& d, benchmark::State& state) {
  IGraphics* g = d.OpenEditor();
  g->SetDrawScale(static_cast<float>(state.range(0)) / 100.f);
  std::vector<IRECT> updated;
  g->DrawFrame(updated);
  if (g->NControls() != 26)
    state.SkipWithError("layout is not 26 controls");
  return g;
}

void BM_FrameAfterOneSwitchMarked(benchmark::State& state) {
  BenchDelegate d;
  IGraphics* g = OpenAt(d, state);
  IControl* sw = g->GetControlWithTag(209);
  std::vector<IRECT> updated;
  for (auto _ : state) {
    // Marks the switch for redrawing without sending its value to the delegate.
    sw->SetDirty(false);
    updated.clear();
    g->DrawFrame(updated);
    benchmark::DoNotOptimize(g->Backbuffer().Data());
  }
}

void BM_FrameAfterOneKnobMarked(benchmark::State& state) {
  BenchDelegate d;
  IGraphics* g = OpenAt(d, state);
  IControl* knob = g->GetControlWithTag(201);
  std::vector<IRECT> updated;
  for (auto _ : state) {
    knob->SetDirty(false);
    updated.clear();
    g->DrawFrame(updated);
    benchmark::DoNotOptimize(g->Backbuffer().Data());
  }
}

void BM_FullFrame(benchmark::State& state) {
  BenchDelegate d;
  IGraphics* g = OpenAt(d, state);
  std::vector<IRECT> updated;
  for (auto _ : state) {
    // Repeated in each iteration, as the frame before has used up the marks.
    g->SetAllControlsDirty();
    updated.clear();
    g->DrawFrame(updated);
    benchmark::DoNotOptimize(g->Backbuffer().Data());
  }
}

// The frame drawn in OpenAt has used up the initial marks, so this times the check that finds
// nothing to draw.
void BM_NothingMarked(benchmark::State& state) {
  BenchDelegate d;
  IGraphics* g = OpenAt(d, state);
  std::vector<IRECT> updated;
  for (auto _ : state)
    benchmark::DoNotOptimize(g->DrawFrame(updated));
}

// The reference: the same controls recorded and the whole list rendered,
// as a caller of the canvas and renderer does without the context.
void BM_DirectFullRender(benchmark::State& state) {
  BenchDelegate d;
  IGraphics* g = OpenAt(d, state);
  Canvas canvas;
  // Size and scale are read after OpenAt has set the draw scale, so the target matches the
  // context's own output.
  Pixmap target(g->WindowWidth(), g->WindowHeight());
  const float scale = g->GetTotalScale();
  for (auto _ : state) {
    g->RecordAll(canvas);
    target.Fill({0, 0, 0, 255});
    g->GetRenderer().Render(canvas.List(), target, scale);
    benchmark::DoNotOptimize(target.Data());
  }
}

} // namespace

// Arguments are draw scales in per cent: 150 becomes 1.5.
BENCHMARK(BM_FrameAfterOneSwitchMarked)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAfterOneKnobMarked)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectFullRender)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NothingMarked)->Arg(100)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
