// What the canvas records: tests of drawing code read the display list.
#include <gtest/gtest.h>

#include "framework/graphics/canvas.h"

namespace iplug::igraphics {
namespace {

// Both colours are opaque and differ in every channel, so a check on a command's colour can tell
// which of the two was passed.
constexpr Color kInk{233, 229, 217, 255}, kAmber{247, 178, 66, 255};

// Commands come out in call order, so cmds[i] belongs to the i-th draw call above the checks.
// Comparisons are exact because the values go in and out as plain floats: 84.375 has an exact
// binary form and no arithmetic is expected on the way.
TEST(DisplayList, RecordsOperationTextBoxColourAndSize) {
  Canvas c;
  c.FillRoundRect(kInk, {28, 70, 1092, 372}, 9);
  c.StrokeRoundRect(kAmber, {28, 70, 1092, 372}, 9, 1);
  c.DrawText("KestFont", 22, kInk, "SIGNAL LEVELS", {45, 77, 250, 109});
  c.DrawLine(kAmber, {89, 131}, {889, 131}, 1);
  c.StrokeArc(kAmber, {131, 534}, 63, -135, 84.375f, 5);
  c.FillCircle(kAmber, {307.5f, 646}, 6);
  c.FillTriangle(kInk, {1, 2}, {3, 4}, {5, 6});

  const auto cmds = c.List().Commands();
  // Fatal on purpose: the indexing below would run past the end of a shorter list.
  ASSERT_EQ(cmds.size(), 7u);
  EXPECT_EQ(cmds[0].op, DrawOp::FillRoundRect);
  EXPECT_EQ(cmds[0].box, (Rect{28, 70, 1092, 372}));
  EXPECT_EQ(cmds[0].radius, 9.f);
  EXPECT_EQ(cmds[1].op, DrawOp::StrokeRoundRect);
  EXPECT_EQ(cmds[1].color, kAmber);
  EXPECT_EQ(cmds[1].width, 1.f);
  EXPECT_EQ(cmds[2].op, DrawOp::Text);
  EXPECT_EQ(cmds[2].text, "SIGNAL LEVELS");
  EXPECT_EQ(cmds[2].font, "KestFont");
  EXPECT_EQ(cmds[2].size, 22.f);
  EXPECT_EQ(cmds[2].box, (Rect{45, 77, 250, 109}));
  EXPECT_EQ(cmds[2].color, kInk);
  EXPECT_EQ(cmds[3].points[1], (Point{889, 131}));
  EXPECT_EQ(cmds[4].angle0, -135.f);
  EXPECT_EQ(cmds[4].angle1, 84.375f);
  EXPECT_EQ(cmds[4].radius, 63.f);
  EXPECT_EQ(cmds[5].op, DrawOp::FillCircle);
  EXPECT_EQ(cmds[6].points[2], (Point{5, 6}));
}

TEST(DisplayList, EmptyTextAndNullImageRecordNothing) {
  Canvas c;
  c.DrawText("KestFont", 17, kInk, "", {0, 0, 10, 10});
  c.DrawImage(nullptr, {0, 0, 10, 10});
  EXPECT_EQ(c.List().Size(), 0u);
}

TEST(DisplayList, KeepsTransformStackAndClipPerCommand) {
  Canvas c;
  c.SetClip({89, 130, 889, 239});
  c.Save();
  c.Translate(131, 534);
  c.Rotate(90);
  // The point is recorded untransformed; the transform in force is stored beside it. Turned by 90
  // degrees, (0, -10) becomes (10, 0), and the translation then gives (141, 534).
  c.FillCircle(kInk, {0, -10}, 1);
  c.Restore();
  // An empty rectangle lifts the clip instead of hiding everything. The first clip was set before
  // Save, so Restore alone would leave it in force for the second circle.
  c.SetClip({0, 0, 0, 0});
  c.FillCircle(kInk, {0, -10}, 1);
  c.Restore(); // unbalanced: ignored

  const auto cmds = c.List().Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_TRUE(cmds[0].clipped);
  EXPECT_EQ(cmds[0].clip, (Rect{89, 130, 889, 239}));
  const Point p = cmds[0].transform.Apply({0, -10}); // up, turned clockwise: right
  // The rotation goes through sine and cosine, so these two checks allow a few units of float
  // rounding.
  EXPECT_FLOAT_EQ(p.x, 141.f);
  EXPECT_FLOAT_EQ(p.y, 534.f);
  EXPECT_FALSE(cmds[1].clipped);
  EXPECT_EQ(cmds[1].transform, Transform{});
}

TEST(DisplayList, PathsKeepTheirSubpathsAndDropUnstrokedVertices) {
  Canvas c;
  c.BeginPath();
  c.MoveTo({0, 0});
  c.LineTo({1, 1});
  // Starting again must discard (0, 0) and (1, 1); were they kept, the first stroke would own six
  // vertices instead of four.
  c.BeginPath(); // the path above was never stroked
  c.MoveTo({10, 10});
  c.LineTo({20, 10});
  c.MoveTo({30, 10});
  c.LineTo({40, 10});
  c.StrokePath(kAmber, 1.8f);
  c.FillCircle(kInk, {5, 5}, 2);
  c.BeginPath();
  c.LineTo({7, 7}); // a line without a move starts a subpath
  c.LineTo({8, 8});
  c.StrokePath(kInk, 1.3f);

  const auto cmds = c.List().Commands();
  ASSERT_EQ(cmds.size(), 3u);
  const auto first = c.List().Path(cmds[0]);
  // Two subpaths of two vertices share one stroke command; the move flags at 0 and 2 are what keep
  // (20, 10) from being joined to (30, 10).
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].p, (Point{10, 10}));
  EXPECT_TRUE(first[0].move);
  EXPECT_FALSE(first[1].move);
  EXPECT_TRUE(first[2].move);
  EXPECT_EQ(cmds[0].width, 1.8f);
  const auto second = c.List().Path(cmds[2]);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(second[0].move);
  EXPECT_EQ(second[1].p, (Point{8, 8}));
}

TEST(DisplayList, ClearForgetsCallsAndState) {
  Canvas c;
  c.Translate(5, 5);
  c.SetClip({1, 1, 2, 2});
  c.FillCircle(kInk, {0, 0}, 1);
  // Clear has to reset the translation and the clip along with the commands, or the circle drawn
  // next would inherit both.
  c.Clear();
  c.FillCircle(kInk, {0, 0}, 1);
  ASSERT_EQ(c.List().Size(), 1u);
  EXPECT_FALSE(c.List().Commands()[0].clipped);
  EXPECT_EQ(c.List().Commands()[0].transform, Transform{});
}

} // namespace
} // namespace iplug::igraphics
