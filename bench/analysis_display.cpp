// One redraw of the analysis display, as the editor does it on every 20 ms
// tick while analysis data flows: the Spectrum view (two live curves of 159
// bands and a change curve) and the Levels view (three curves over a full
// 720-bucket history), at scales 1.0 and 1.5.
//   Record: the draw routine into a display list only.
//   Render: that list into a pixmap of the window's size.
//   Frame: the graphics context's redraw of the display marked dirty, over
//          the background image as in the editor (record, clip to the dirty
//          region, render into the backbuffer).
// The budget: 1 ms per redraw at scale 1.0 (5 % of a core at 50 redraws a
// second), 2 ms at 1.5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/spectrum_analyser.h"
#include "framework/editor/icontrol.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"
#include "framework/platform/resources.h"
#include "ui/analysis_display.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

using namespace iplug::igraphics;

namespace {

class Delegate : public IGEditorDelegate {
public:
  int NParams() const override { return 0; }
  const iplug::IParam* GetParam(int) const override { return nullptr; }
  void SendParameterValueFromUI(int, double) override {}
  void BeginInformHostOfParamChangeFromUI(int) override {}
  void EndInformHostOfParamChangeFromUI(int) override {}
};

class Background : public IControl {
public:
  explicit Background(IBitmap image) : IControl({0, 0, 1120, 710}), mImage(std::move(image)) {}
  void Draw(IGraphics& g) override { g.DrawFittedBitmap(mImage, mRECT); }

private:
  IBitmap mImage;
};

class Display : public IControl {
public:
  explicit Display(const kest_ui::DisplayInputs& in) : IControl({28, 70, 1092, 372}), mIn(in) {}
  void Draw(IGraphics& g) override { kest_ui::DrawAnalysisDisplay(g, mIn); }

private:
  const kest_ui::DisplayInputs& mIn;
};

// A programme with content in every band and a history full of movement.
struct Data {
  kest::AnalysisState mState;
  std::unique_ptr<kest::SpectrumAnalyser> mLive = std::make_unique<kest::SpectrumAnalyser>();

  Data() {
    kest::CaptureBlock b{};
    b.generation = 1;
    b.sampleRate = 48000.0;
    b.channelCount = 2;
    uint32_t noise = 1;
    for (uint64_t k = 0; k < 6 * 48000 / 128 + 10; ++k) {
      b.startPosition = k * 128;
      for (int i = 0; i < 128; ++i) {
        const double t = static_cast<double>(b.startPosition + i) / 48000.0;
        noise = noise * 1664525u + 1013904223u;
        const double x = 0.6 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(7 * t)) +
                         0.2 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        const double pc = std::tanh(x * 1.5) / 1.5;
        kest::CaptureRecord& r = b.records[i];
        r = {};
        r.input[0] = r.input[1] = static_cast<float>(x);
        r.postClip[0] = r.postClip[1] = static_cast<float>(pc);
        r.output[0] = r.output[1] = static_cast<float>(pc * 0.8);
        r.clipDepth =
            static_cast<float>(std::fabs(x) > 0.3 ? 20 * std::log10(std::fabs(x / pc)) : 0);
        r.limitGr = static_cast<float>(std::fabs(pc) > 0.4 ? 1.9 : 0.3);
      }
      mState.ProcessBlock(b);
    }
    mLive->Compute(mState, 0, mState.mNextPosition);
  }
};

const Data& TheData() {
  static const Data data;
  return data;
}

kest_ui::DisplayInputs Inputs(int view) {
  const Data& d = TheData();
  return {.view = view,
          .rangeBottom = view == 0 ? -12.0 : -72.0,
          .rangeTop = view == 0 ? 3.0 : 6.0,
          .rangeStep = view == 0 ? 3.0 : 24.0,
          .state = d.mState,
          .live = *d.mLive,
          .atPeak = *d.mLive};
}

struct Editor {
  Delegate mDelegate;
  IGraphics mGraphics;
  kest_ui::DisplayInputs mIn;
  IControl* mDisplay = nullptr;

  Editor(int view, float scale, bool background)
      : mGraphics(mDelegate, 1120, 710, 60, scale), mIn(Inputs(view)) {
    mGraphics.LoadFont(kest_ui::kFontKey, "Roboto-Regular.ttf");
    if (background)
      mGraphics.AttachControl(new Background(mGraphics.LoadBitmap("kest-v2-panel.png")));
    mDisplay = mGraphics.AttachControl(new Display(mIn), 100);
    std::vector<IRECT> updated;
    mGraphics.SetAllControlsDirty();
    mGraphics.DrawFrame(updated);
  }
};

void Record(benchmark::State& st) {
  Editor e(static_cast<int>(st.range(0)), 1.f, false);
  Canvas canvas;
  for (auto _ : st) {
    canvas.Clear();
    e.mGraphics.RecordAll(canvas);
    benchmark::DoNotOptimize(canvas.List().Size());
  }
}

void Render(benchmark::State& st) {
  const float scale = static_cast<float>(st.range(1)) / 10.f;
  Editor e(static_cast<int>(st.range(0)), scale, false);
  Canvas canvas;
  e.mGraphics.RecordAll(canvas);
  Renderer renderer;
  renderer.LoadFont(kest_ui::kFontKey, iplug::platform::FindEmbeddedResource("Roboto-Regular.ttf"));
  Pixmap pixmap(static_cast<int>(std::lround(1120 * scale)),
                static_cast<int>(std::lround(710 * scale)));
  for (auto _ : st) {
    renderer.Render(canvas.List(), pixmap, scale);
    benchmark::DoNotOptimize(pixmap.Data());
  }
}

void Frame(benchmark::State& st) {
  const float scale = static_cast<float>(st.range(1)) / 10.f;
  Editor e(static_cast<int>(st.range(0)), scale, true);
  std::vector<IRECT> updated;
  for (auto _ : st) {
    e.mDisplay->SetDirty(false);
    updated.clear();
    e.mGraphics.DrawFrame(updated);
    benchmark::DoNotOptimize(updated.data());
  }
}

// Views: 0 Levels, 2 Spectrum. Scales in tenths.
BENCHMARK(Record)->ArgName("view")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Render)
    ->ArgNames({"view", "scale10"})
    ->ArgsProduct({{0, 2}, {10, 15}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)
    ->ArgNames({"view", "scale10"})
    ->ArgsProduct({{0, 2}, {10, 15}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
