#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/support/test_editor.h"
#include "framework/graphics/png_codec.h"

namespace editor_test {
namespace {

// Where a test may leave its images for a look: KEST_EDITOR_PNG_DIR.
void MaybeWrite(const HeadlessWindow& window, const std::string& name) {
  if (const char* dir = std::getenv("KEST_EDITOR_PNG_DIR"))
    window.WritePng(std::string(dir) + "/" + name);
}

struct ScaleCase {
  float draw, screen;
};

class EditorRedraw : public ::testing::TestWithParam<ScaleCase> {};

// Marking one control redraws only its area, and that area then holds what a
// full redraw gives.
TEST_P(EditorRedraw, PartialFrameChangesOnlyTheMarkedAreaAndEqualsAFullFrame) {
  const ScaleCase sc = GetParam();
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open(sc.screen);
  g.SetDrawScale(sc.draw);
  window.Frame();
  EXPECT_FALSE(window.Frame()) << "nothing was marked";
  const Pixmap before = window.Pixels();

  delegate.SendParameterValueFromDelegate(kOther, 0.9, true); // the top knob
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  ASSERT_EQ(updated.size(), 1u);
  const IRECT u = updated[0];
  const float s = g.GetTotalScale();
  // The knob's rectangle and a margin of a unit, in whole device pixels.
  EXPECT_EQ(u.l, std::floor(149.f * s));
  EXPECT_EQ(u.r, std::ceil(251.f * s));
  const Pixmap partial = window.Pixels();
  const PixelDiff changed = Compare(before, partial);
  EXPECT_GT(changed.count, 100);
  EXPECT_GE(changed.l, u.l);
  EXPECT_GE(changed.t, u.t);
  EXPECT_LE(changed.r, u.r);
  EXPECT_LE(changed.b, u.b);
  MaybeWrite(window, "partial_" + std::to_string(int(s * 100)) + ".png");

  g.SetAllControlsDirty();
  updated.clear();
  ASSERT_TRUE(window.Frame(&updated));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].r, static_cast<float>(g.WindowWidth()));
  const PixelDiff vsFull = Compare(partial, window.Pixels());
  EXPECT_EQ(vsFull.count, 0) << "differs in " << vsFull.l << "," << vsFull.t << " - " << vsFull.r
                             << "," << vsFull.b << " by up to " << vsFull.maxChannel;
  MaybeWrite(window, "full_" + std::to_string(int(s * 100)) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorRedraw,
                         ::testing::Values(ScaleCase{1.f, 1.f}, ScaleCase{1.5f, 1.f},
                                           ScaleCase{0.65f, 1.f}, ScaleCase{1.f, 2.f}));

TEST(EditorFrames, TwoMarkedControlsFarApartAreTwoAreas) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  window.Open();
  window.Frame();
  delegate.SendParameterValueFromDelegate(kGain, 0.1, true);
  delegate.SendParameterValueFromDelegate(kOn, 1.0, true);
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  EXPECT_EQ(updated.size(), 2u);
  // Two overlapping areas merge into one.
  delegate.SendParameterValueFromDelegate(kGain, 0.2, true);
  delegate.SendParameterValueFromDelegate(kOther, 0.2, true);
  updated.clear();
  ASSERT_TRUE(window.Frame(&updated));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0], (IRECT{99, 99, 251, 251}));
}

// A slide moves the backbuffer's pixels, unless the window's screen keeps
// and slides the picture itself; an area that screen lost before a waiting
// slide is redrawn where that slide will carry it.
TEST(EditorFrames, SlidesLeftToTheScreenKeepTheBackbufferAndRedrawWhatItLost) {
  for (const bool leftToScreen : {false, true}) {
    SCOPED_TRACE(leftToScreen);
    TestDelegate delegate;
    HeadlessWindow window(delegate);
    IGraphics& g = *window.Open();
    window.Frame();
    g.SetSlidesLeftToScreen(leftToScreen);
    window.Frame();
    const Pixmap before = window.Pixels();
    const IRECT area{600, 300, 700, 340};
    ASSERT_TRUE(g.ScrollRect(*g.GetControlWithTag(kTagPlain), area, 5));
    const PixelDiff moved = Compare(before, window.Pixels());
    EXPECT_EQ(moved.count > 0, !leftToScreen);
    g.MarkLostDeviceRect({640, 310, 660, 320});
    std::vector<IRECT> updated;
    ASSERT_TRUE(window.Frame(&updated));
    EXPECT_THAT(updated, ::testing::Contains(IRECT{635, 310, 660, 320}));
    EXPECT_THAT(updated, ::testing::Contains(IRECT{695, 300, 700, 340}));
  }
}

TEST(EditorFrames, HiddenControlIsNeitherDrawnNorPressed) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  window.Frame();
  const Pixmap shown = window.Pixels();
  g.GetControlWithTag(kTagSwitch)->Hide(true);
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0], (IRECT{499, 99, 581, 131}));
  // Nothing of it was drawn: no text "On" in the frame, only background there.
  for (const DrawCommand& c : window.List().Commands())
    EXPECT_NE(c.text, "On");
  const std::uint8_t* p = window.Pixels().Pixel(540, 115);
  EXPECT_EQ(p[0], 40);
  EXPECT_GT(Compare(shown, window.Pixels()).count, 0);
  delegate.TakeCalls();
  window.Click(540, 115);
  EXPECT_TRUE(delegate.mCalls.empty());
  Canvas all;
  g.RecordAll(all);
  for (const DrawCommand& c : all.List().Commands())
    EXPECT_NE(c.text, "On");
}

// A control's own clip stays inside the area being redrawn. This one clips
// to the whole canvas and fills it, red at its first draw, then blue.
class ClippingSurface : public IControl {
public:
  explicit ClippingSurface(const IRECT& r) : IControl(r) {}
  void Draw(IGraphics& g) override {
    g.PathClipRegion({0, 0, 1120, 710});
    g.FillRoundRect(mDraws++ == 0 ? IColor{200, 0, 0, 255} : IColor{0, 0, 200, 255},
                    {0, 0, 1120, 710}, 0.f);
    g.PathClipRegion();
  }
  int mDraws = 0;
};

TEST(EditorFrames, ControlClipIsIntersectedWithTheRedrawnArea) {
  TestDelegate delegate;
  delegate.mLayoutFunc = [](IGraphics& g) {
    TestLayout(g);
    g.AttachControl(new ClippingSurface({900, 500, 950, 550}), 99);
  };
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  window.Frame();
  const Pixmap all = window.Pixels(); // red everywhere after the first frame
  EXPECT_EQ(all.Pixel(10, 10)[0], 200);
  g.GetControlWithTag(99)->SetDirty(false);
  window.Frame();
  const PixelDiff d = Compare(all, window.Pixels());
  EXPECT_EQ(d.count, 52 * 52);
  EXPECT_EQ((IRECT{float(d.l), float(d.t), float(d.r), float(d.b)}), (IRECT{899, 499, 951, 551}));
  EXPECT_EQ(window.Pixels().Pixel(900, 500)[2], 200);
}

TEST(EditorFrames, FullFrameShowsTheLayout) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  window.Open();
  window.MouseMove(130, 130);
  window.Advance(0.6);
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  ASSERT_EQ(updated.size(), 1u); // the tooltip's box alone
  const IRECT tip = window.UI()->GetTooltipRECT();
  EXPECT_LE(updated[0].l, tip.l);
  EXPECT_GE(updated[0].r, tip.r);
  EXPECT_LT(updated[0].W(), tip.W() + 4.f);
  MaybeWrite(window, "tooltip.png");
  window.MouseDown(120, 195); // text entry over the knob's lowest strip
  window.MouseUp(120, 195);
  window.Frame();
  MaybeWrite(window, "layout.png");
  const std::vector<std::uint8_t> png = window.Png();
  ASSERT_GT(png.size(), 100u);
  const ImageHandle decoded = DecodePng(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Width(), 1120);
  EXPECT_EQ(decoded->Height(), 710);
  // The corner handle's idle triangle: black at alpha 10 over the background.
  const std::uint8_t* corner = window.Pixels().Pixel(1117, 707);
  EXPECT_NEAR(corner[0], 40 * 245 / 255, 1);
}

} // namespace
} // namespace editor_test
