// The analysis display in each view, drawn from a synthetic programme that
// clips and limits, rendered headless and compared with stored images. The
// rendered images are written to the temporary folder for a look; with
// KEST_UPDATE_GOLDEN=1 they replace the stored ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "framework/graphics/png_codec.h"
#include "framework/graphics/renderer.h"
#include "framework/platform/resources.h"
#include "support/display_fixture.h"
#include "support/golden_image.h"
#include "ui/analysis_display.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {
namespace {

using namespace test;
using iplug::igraphics::Pixmap;
using iplug::igraphics::Renderer;

const std::filesystem::path kGoldenDir = std::filesystem::path(__FILE__).parent_path() / "golden";

// The display's rows of the canvas (its rectangle ends at y 372).
constexpr int kHeight = 380;

class AnalysisDisplayGoldenTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    fixture = new Fixture;
    // 6.1 s: a full history, and a burst that began 0.1 s ago, clipping
    // and limiting.
    FeedProgramme(fixture->state, 6.1);
    fixture->live->Compute(fixture->state, 0, fixture->state.mNextPosition);
    fixture->livePair1->Compute(fixture->state, 1, fixture->state.mNextPosition);
    // At the burst's start: 2048 frames after its first clipped frame.
    fixture->atPeak->Compute(fixture->state, 1, fixture->state.mNextPosition - 4800 + 2048);
  }
  static void TearDownTestSuite() { delete fixture; }

  struct Fixture {
    kest::AnalysisState state;
    std::unique_ptr<kest::SpectrumAnalyser> live = std::make_unique<kest::SpectrumAnalyser>();
    std::unique_ptr<kest::SpectrumAnalyser> livePair1 = std::make_unique<kest::SpectrumAnalyser>();
    std::unique_ptr<kest::SpectrumAnalyser> atPeak = std::make_unique<kest::SpectrumAnalyser>();
  };
  static Fixture* fixture;

  void Compare(const char* name, const DisplayInputs& in, float scale = 1.f) {
    Recorder recorder;
    const DisplayList& list = recorder.Record([&](IGraphics& g) { DrawAnalysisDisplay(g, in); });
    Renderer renderer;
    ASSERT_TRUE(
        renderer.LoadFont(kFontKey, iplug::platform::FindEmbeddedResource("Roboto-Regular.ttf")));
    Pixmap out(static_cast<int>(1120 * scale), static_cast<int>(kHeight * scale));
    out.Fill({0, 0, 0, 255});
    renderer.Render(list, out, scale);

    kest::test::ExpectMatchesGolden(out,
                                    kGoldenDir / (std::string("analysis_display_") + name + ".png"),
                                    {.worst = 3, .offBy = 1, .offLimit = 100});
  }

  DisplayInputs Inputs(int view, const kest::SpectrumAnalyser& live) const {
    return {.view = view,
            .rangeBottom = view == 0 ? -12.0 : -72.0,
            .rangeTop = view == 0 ? 3.0 : 6.0,
            .rangeStep = view == 0 ? 3.0 : 24.0,
            .depth = 6,
            .change = 6,
            .state = fixture->state,
            .live = live,
            .atPeak = *fixture->atPeak};
  }
};

AnalysisDisplayGoldenTest::Fixture* AnalysisDisplayGoldenTest::fixture = nullptr;

TEST_F(AnalysisDisplayGoldenTest, Levels) {
  Compare("levels", Inputs(0, *fixture->live));
}

TEST_F(AnalysisDisplayGoldenTest, Reduction) {
  Compare("reduction", Inputs(1, *fixture->live));
}

TEST_F(AnalysisDisplayGoldenTest, SpectrumLive) {
  Compare("spectrum_live", Inputs(2, *fixture->live));
}

TEST_F(AnalysisDisplayGoldenTest, SpectrumAtPeakOfTheLimiter) {
  DisplayInputs in = Inputs(2, *fixture->livePair1);
  in.pair = 1;
  in.showingPeak = true;
  Compare("spectrum_at_peak", in);
}

TEST_F(AnalysisDisplayGoldenTest, HeldLevelsAtScaleOneAndAHalf) {
  DisplayInputs in = Inputs(0, *fixture->live);
  in.hold = true;
  Compare("held_levels_1_5", in, 1.5f);
}

} // namespace
} // namespace kest_ui
