// The whole editor after a fixed programme went through the module with the
// editor open, in each view the buttons choose, against stored images; and
// host automation greying a section's controls within one tick. With
// KEST_UPDATE_GOLDEN=1 the stored images are rewritten from this build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/graphics/png_codec.h"
#include "plugin/support/kest_editor_fixture.h"
#include "support/golden_image.h"

namespace kest::test {
namespace {

namespace fs = std::filesystem;
using namespace iplug::igraphics;

const fs::path kGoldenDir = fs::path(__FILE__).parent_path().parent_path() / "ui" / "golden";
constexpr uint32_t kBlock = 240;
constexpr uint32_t kTickFrames = 960; // the framework's 20 ms at 48 kHz

class EditorViews : public KestEditorFixture {
protected:
  void SetUp() override {
    KestEditorFixture::SetUp();
    ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, kBlock));
    ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  }

  // A deterministic programme: a low tone under a bright one, with a loud
  // burst every quarter second that the clipper and the limiter both take.
  static double Programme(uint64_t n, int channel) {
    const double t = static_cast<double>(n) / 48000.0;
    const double burst = std::fmod(t, 0.25) < 0.03 ? 1.6 : 0.0;
    const double phase = channel ? 0.3 : 0.0;
    return 0.35 * std::sin(2 * M_PI * 110.0 * t + phase) +
           0.2 * std::sin(2 * M_PI * 2500.0 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t)) +
           burst * std::sin(2 * M_PI * 220.0 * t);
  }

  // Plays `frames` through process with the timer ticking every 20 ms, as a
  // host would; `events` go with the first block.
  void Play(uint64_t frames, const InputEvents* events = nullptr) {
    while (frames > 0) {
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, frames));
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < 2; ++c)
          mBuffers.SetInput(c, i, Programme(mPosition + i, static_cast<int>(c)));
      ASSERT_NE(mBuffers.Process(mPlugin, n, events ? events->List() : nullptr),
                CLAP_PROCESS_ERROR);
      events = nullptr;
      mPosition += n;
      frames -= n;
      mSinceTick += n;
      if (mSinceTick >= kTickFrames) {
        mSinceTick = 0;
        mKest->OnTimer();
      }
    }
  }

  // Opens the editor anew at a screen scale, drawn at `drawScale`.
  bool Reopen(float drawScale, float screenScale) {
    Close();
    mUi = mWindow->Open(screenScale);
    if (!mUi)
      return false;
    mUi->SetDrawScale(drawScale);
    return true;
  }

  // The largest difference of a channel between the picture on screen and a
  // full redraw of the same state, which it then shows. The picture is left
  // in the temporary folder to be looked at.
  int LargestFromFullRedraw(const std::string& name) {
    const Pixmap shown = mUi->Backbuffer();
    const fs::path dir = fs::temp_directory_path();
    EXPECT_TRUE(WritePngFile(shown, (dir / ("kest_slid_" + name + ".png")).string()));
    mUi->SetAllControlsDirty();
    DrawFrame();
    const Pixmap& full = mUi->Backbuffer();
    int largest = 0;
    for (int y = 0; y < full.Height(); ++y)
      for (int x = 0; x < full.Width(); ++x)
        for (int ch = 0; ch < 4; ++ch)
          largest = std::max(largest, std::abs(full.Pixel(x, y)[ch] - shown.Pixel(x, y)[ch]));
    std::printf("%s: largest difference from a full redraw %d\n", name.c_str(), largest);
    return largest;
  }

  void ExpectGolden(const std::string& name) {
    DrawFrame();
    ExpectMatchesGolden(mUi->Backbuffer(), kGoldenDir / (name + ".png"));
  }

  AudioBuffers mBuffers{2, 2, kBlock, true};
  uint64_t mPosition = 0;
  uint32_t mSinceTick = 0;
};

// Button centres on the canvas.
constexpr Point kLevels{815, 93}, kReduction{915, 93}, kHold{713, 93}, kClipper{660, 345},
    kLimiter{751, 345}, kAtPeak{848, 345};

TEST_F(EditorViews, EachViewAfterAFixedProgramme) {
  Play(48000 * 3);
  ExpectGolden("editor_view_spectrum_live");
  Click(kAtPeak.x, kAtPeak.y);
  Click(kLimiter.x, kLimiter.y);
  Play(48000 / 2);
  EXPECT_TRUE(mKest->Analysis().View().showingPeak);
  ExpectGolden("editor_view_spectrum_at_peak");
  Click(kLevels.x, kLevels.y);
  Play(48000 / 2);
  ExpectGolden("editor_view_levels");
  Click(kReduction.x, kReduction.y);
  Play(48000 / 2);
  ExpectGolden("editor_view_reduction");
  // Held: later audio changes nothing on screen.
  Click(kHold.x, kHold.y);
  Play(48000 / 2);
  ExpectGolden("editor_view_held");
}

// The history views slide their plot by whole pixels and draw only what came
// in, the Spectrum view redraws only its plots and what changed; after ten
// seconds of that, with a frame after every tick, the picture is a full
// redraw of the same state, at every scale.
TEST_F(EditorViews, SlidHistoryIsAFullRedrawAfterTenSeconds) {
  struct Case {
    const char* name;
    Point button;
    float drawScale, screenScale;
  };
  const Case cases[] = {{"levels_100", kLevels, 1.f, 1.f},
                        {"reduction_100", kReduction, 1.f, 1.f},
                        {"levels_150", kLevels, 1.5f, 1.f},
                        {"reduction_150", kReduction, 1.5f, 1.f},
                        {"levels_200", kLevels, 1.f, 2.f},
                        {"reduction_200", kReduction, 1.f, 2.f},
                        // Only the plots, the caption and the readouts redrawn.
                        {"spectrum_at_peak_150", kAtPeak, 1.5f, 1.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Reopen(c.drawScale, c.screenScale));
    Click(c.button.x, c.button.y);
    DrawFrame();
    int slid = 0;
    for (int tick = 0; tick < 500; ++tick) {
      Play(kTickFrames);
      // Now and then two ticks between frames, as a host's timers may give.
      if (tick % 7 == 3)
        continue;
      DrawFrame();
      slid += !mUi->FrameScrolls().empty();
      // While the history fills (three seconds in), and full.
      if (tick == 151) {
        EXPECT_LE(LargestFromFullRedraw(std::string(c.name) + "_3s"), 2);
      }
    }
    const bool history = c.button.x != kAtPeak.x;
    if (history) {
      EXPECT_GT(slid, 400);
    }
    const int largest = LargestFromFullRedraw(c.name);
    EXPECT_LE(largest, 2);
  }
}

// The Spectrum view keeps the picture under its curves and, while only the
// spectra move, copies it and strokes the curves anew where the old and the
// new curves lie: the picture is a full redraw of the same state, live and
// at a peak, at every scale, also once the range and the pair changed under
// a kept picture. A curve redrawn in strips has its edges split and its
// coverage summed anew at their borders, which may round an antialiased
// pixel there one level the other way; a curve left behind anywhere would
// differ by far more.
TEST_F(EditorViews, SpectrumOverItsKeptPlotsIsAFullRedraw) {
  struct Case {
    const char* name;
    bool atPeak;
    float drawScale, screenScale;
  };
  const Case cases[] = {
      {"spectrum_100", false, 1.f, 1.f},  {"spectrum_at_peak_100", true, 1.f, 1.f},
      {"spectrum_150", false, 1.5f, 1.f}, {"spectrum_at_peak_150", true, 1.5f, 1.f},
      {"spectrum_200", false, 1.f, 2.f},  {"spectrum_at_peak_200", true, 1.f, 2.f}};
  // The spectrum range selector's "<": from -72..+6 dB to -48..+6 dB.
  constexpr Point kNarrowerRange{256, 93};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Reopen(c.drawScale, c.screenScale));
    if (c.atPeak != mKest->Analysis().View().atPeak)
      Click(kAtPeak.x, kAtPeak.y);
    DrawFrame();
    int peaks = 0, frames = 0;
    double redrawn = 0;
    for (int tick = 0; tick < 150; ++tick) {
      Play(kTickFrames);
      peaks += mKest->Analysis().View().showingPeak;
      if (tick % 7 == 3)
        continue;
      std::vector<IRECT> updated;
      mWindow->Frame(&updated);
      for (const IRECT& r : updated)
        redrawn += static_cast<double>(r.W()) * r.H();
      frames += 1;
    }
    EXPECT_EQ(peaks > 0, c.atPeak);
    // Where the curves lie is a fraction of the two plots (800 x 109 and
    // 800 x 52 units).
    const double scale = c.drawScale * c.screenScale;
    const double plots = 800.0 * (109 + 52) * scale * scale;
    std::printf("%s: %.0f%% of the plots redrawn a frame\n", c.name,
                100.0 * redrawn / frames / plots);
    EXPECT_LT(redrawn / frames, 0.6 * plots);
    EXPECT_LE(LargestFromFullRedraw(c.name), 1);
    // A new range, then a new pair, each under a kept picture.
    const Point changes[] = {kNarrowerRange, kLimiter};
    std::string name = c.name;
    for (const Point& change : changes) {
      Click(change.x, change.y);
      for (int tick = 0; tick < 30; ++tick) {
        Play(kTickFrames);
        DrawFrame();
      }
      name += change.x == kLimiter.x ? "_limiter" : "_48";
      EXPECT_LE(LargestFromFullRedraw(name), 1);
    }
    // Back for the next case.
    Click(kNarrowerRange.x + 200, kNarrowerRange.y);
    Click(kClipper.x, kClipper.y);
  }
}

TEST_F(EditorViews, HostSwitchingASectionOffGreysItsControlsWithinATick) {
  Play(kTickFrames);
  InputEvents off;
  off.AddParamValue(kClipperEnabled, 0.0);
  off.AddParamValue(kLimiterEnabled, 0.0);
  Play(kTickFrames, &off);
  for (int tag : {200, 201, 202, 203, 204, 205, 206, 209})
    EXPECT_TRUE(mUi->GetControlWithTag(tag)->IsDisabled()) << tag;
  // A greyed dial ignores a new drag; the section's own switch stays usable.
  const double knee = Value(kKnee);
  Press(318, 520);
  MoveTo(318, 420);
  Release(318, 420);
  EXPECT_EQ(Value(kKnee), knee);
  Click(491, 413); // clipper "Active"
  EXPECT_EQ(Value(kClipperEnabled), 1.0);
  Play(kTickFrames);
  for (int tag : {200, 201, 202, 203})
    EXPECT_FALSE(mUi->GetControlWithTag(tag)->IsDisabled()) << tag;
}

} // namespace
} // namespace kest::test
