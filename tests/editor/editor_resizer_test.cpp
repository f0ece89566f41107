/*
 * Drives the corner handle, the draw scale and the backbuffer through a headless window. Pointer
 * positions are logical units at the current draw scale, while window sizes and redrawn areas are
 * device pixels: the 1120 x 710 layout times draw scale and screen scale. The delegate records
 * resize calls and carries the scale from one opening to the next, so it has to outlive the
 * window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/support/test_editor.h"

namespace editor_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CornerHandle, DragScalesByTheSmallerRatioWithinTheLimits) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  IControl& handle = *g.GetCornerResizer();
  EXPECT_EQ(handle.GetRECT(), (IRECT{1100, 690, 1120, 710}));
  window.Frame();
  delegate.TakeCalls();

  window.MouseDown(1110, 700);
  // Twice as far from the left edge, one and a half times from the top.
  window.MouseMove(2220, 1050);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(g.WindowWidth(), 1680);
  EXPECT_EQ(g.WindowHeight(), 1065);
  // The handle keeps 20 device pixels here, so its logical side shrinks to 20 / 1.5, about 13.3
  // units.
  EXPECT_FLOAT_EQ(handle.GetRECT().l, 1120.f - 20.f / 1.5f);
  // Further out (logical units at the new scale) stays at the limit.
  window.MouseMove(1500, 1000);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.5f);
  window.MouseUp(1500, 1000);
  EXPECT_THAT(delegate.TakeCalls(), ElementsAre("resize 1680 1065"));
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  EXPECT_EQ(updated[0], (IRECT{0, 0, 1680, 1065}));

  // A double-click on the handle: back to 1.
  const IRECT r = handle.GetRECT();
  // The pause keeps the first click from pairing with the drag's press; the second follows at once
  // and so arrives as a double-click.
  window.Advance(1.0);
  window.Click(r.MW(), r.MH());
  window.Click(r.MW(), r.MH());
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 1.f);
  EXPECT_THAT(delegate.TakeCalls(), ElementsAre("resize 1120 710"));
  EXPECT_EQ(handle.GetRECT(), (IRECT{1100, 690, 1120, 710}));

  // Inwards to the lower limit; the smaller ratio rules.
  window.Advance(1.0);
  window.MouseDown(1110, 700);
  // The ratios are 0.5 and 0.9; 0.5 lies below the limit, so 0.65 applies: 1120 * 0.65 = 728. The
  // height 461.5 comes out as 461 because 0.65f is slightly less than 0.65.
  window.MouseMove(1110 * 0.5f, 700 * 0.9f);
  window.MouseUp(1110 * 0.5f, 700 * 0.9f);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.65f);
  EXPECT_THAT(delegate.TakeCalls(), ElementsAre("resize 728 461"));
}

TEST(CornerHandle, DrawsItsTriangleOpaqueWhileHovered) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  window.Frame();
  // The result points into the window's command list, so it is looked up again after each frame.
  const auto triangle = [&]() -> const DrawCommand* {
    for (const DrawCommand& c : window.List().Commands())
      if (c.op == DrawOp::FillTriangle)
        return &c;
    return nullptr;
  };
  window.MouseMove(1115, 705);
  std::vector<IRECT> updated;
  ASSERT_TRUE(window.Frame(&updated));
  if (const char* dir = std::getenv("KEST_EDITOR_PNG_DIR"))
    window.WritePng(std::string(dir) + "/handle_over.png");
  const DrawCommand* t = triangle();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color, (IColor{0, 0, 0, 255}));
  EXPECT_EQ(t->points[0], (Point{1100, 710}));
  EXPECT_EQ(t->points[1], (Point{1120, 690}));
  EXPECT_EQ(t->points[2], (Point{1120, 710}));
  window.MouseMove(900, 600);
  ASSERT_TRUE(window.Frame());
  ASSERT_NE(triangle(), nullptr);
  EXPECT_EQ(triangle()->color, (IColor{0, 0, 0, 10}));
  EXPECT_EQ(g.GetScreenScale(), 1.f);
}

TEST(EditorLifetime, CloseRemembersTheScaleAndValuesGoOnlyToAnOpenEditor) {
  TestDelegate delegate;
  {
    HeadlessWindow window(delegate);
    IGraphics& g = *window.Open();
    g.SetDrawScale(1.25f, true);
    window.Close();
    EXPECT_FALSE(delegate.IsEditorOpen());
    delegate.SendParameterValueFromDelegate(kGain, 0.1, true); // nothing open: nothing happens
    delegate.SetAllControlsDirty();
    IGraphics& again = *window.Open(2.f);
    EXPECT_FLOAT_EQ(again.GetDrawScale(), 1.25f);
    EXPECT_EQ(again.WindowWidth(), 2800);
    // The 0.1 sent while closed was lost: opening pushes the parameter's own value, still 0.5.
    EXPECT_EQ(again.GetControlWithTag(kTagKnob)->GetValue(), 0.5);
    delegate.SendControlValueFromDelegate(kTagKnob, 0.75);
    EXPECT_EQ(again.GetControlWithTag(kTagKnob)->GetValue(), 0.75);
    EXPECT_EQ(again.GetControlWithTag(12345), nullptr);
  }
  EXPECT_FALSE(delegate.IsEditorOpen());
  // The height 710 * 1.25 = 887.5 rounds up to 888. Reopening reports no resize.
  EXPECT_THAT(delegate.TakeCalls(), ElementsAre("resize 1400 888"));
}

} // namespace
} // namespace editor_test

namespace editor_test {
namespace {

// Back at a small size after a large one, the backbuffer holds no more than
// twice what it needs; small steps keep their memory for the next growth.
TEST(EditorMemory, TheBackbufferGivesMemoryBackAfterALargeShrink) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open(4.f);
  g.SetDrawScale(1.5f);
  // Four bytes a pixel at the current window size, so each call follows the latest scale: 6720 x
  // 4260 needs about 114.5 MB, 728 x 461 about 1.3 MB.
  const auto bytes = [&] {
    return static_cast<std::size_t>(g.WindowWidth()) * static_cast<std::size_t>(g.WindowHeight()) *
           4;
  };
  ASSERT_EQ(g.WindowWidth(), 6720);
  EXPECT_GE(g.Backbuffer().Capacity(), bytes());
  g.SetDrawScale(0.65f);
  g.SetScreenScale(1.f);
  EXPECT_EQ(g.WindowWidth(), 728);
  EXPECT_LE(g.Backbuffer().Capacity(), 2 * bytes());
  window.Frame();
  g.SetDrawScale(0.7f);
  EXPECT_EQ(g.Backbuffer().Width(), g.WindowWidth());
  window.Frame();
}

} // namespace
} // namespace editor_test
