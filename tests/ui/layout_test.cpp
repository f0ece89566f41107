// The layout: every control in drawing order with its class, rectangle and
// tag; the selectors of the other views hidden; scale limits; the fixed
// picture and the selector texts.
#include <string>
#include <typeinfo>

#include "ui/background.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/palette.h"
#include "ui/rail.h"
#include "ui/scale_formatters.h"
#include "ui/scale_selector.h"
#include "ui/support/ui_fixture.h"
#include "ui/surface.h"
#include "ui/switch.h"

namespace kest_ui::test {
namespace {

using LayoutTest = UiFixture;

TEST_F(LayoutTest, ControlsInDrawingOrderWithTagsAndRectangles) {
  struct Expected {
    // A reference is enough: type_info objects live as long as the program.
    const std::type_info& type;
    int tag;
    IRECT r;
  };
  // The smaller dials sit at a fractional height. Rectangles are compared exactly, so these edges
  // repeat the layout's float arithmetic, and the check of 467.66669 below pins the result.
  const float smallTop = 555.f - 43.f / 3.f - 73.f, smallBottom = 555.f - 43.f / 3.f + 78.f;
  const Expected expected[] = {
      {typeid(Surface), kNoTag, {0, 0, 1120, 710}},
      {typeid(Surface), 100, {28, 70, 1092, 372}},
      {typeid(ScaleSelector), 101, {251, 80, 458, 106}},
      {typeid(ScaleSelector), 102, {251, 80, 458, 106}},
      {typeid(ScaleSelector), 103, {251, 80, 458, 106}},
      {typeid(ScaleSelector), 104, {465, 80, 663, 106}},
      {typeid(Surface), 105, {732, 13, 1010, 61}},
      {typeid(Button), kNoTag, {1016, 24, 1081, 51}},
      {typeid(Button), kNoTag, {768, 80, 862, 106}},
      {typeid(Button), kNoTag, {868, 80, 962, 106}},
      {typeid(Button), kNoTag, {968, 80, 1062, 106}},
      {typeid(Button), kNoTag, {675, 80, 752, 106}},
      {typeid(Button), kNoTag, {620, 332, 703, 359}},
      {typeid(Button), kNoTag, {710, 332, 793, 359}},
      {typeid(Button), kNoTag, {808, 332, 889, 359}},
      {typeid(Switch), kNoTag, {448, 399, 534, 428}},
      {typeid(Switch), kNoTag, {992, 399, 1078, 428}},
      {typeid(Dial), 200, {63, 441, 199, 632}},
      {typeid(Dial), 201, {270, smallTop, 366, smallBottom}},
      {typeid(Dial), 202, {413, smallTop, 509, smallBottom}},
      {typeid(Dial), 204, {611, 441, 747, 632}},
      {typeid(Dial), 205, {818, smallTop, 914, smallBottom}},
      {typeid(Dial), 206, {961, smallTop, 1057, smallBottom}},
      {typeid(Rail), 203, {35, 627, 531, 665}},
      {typeid(Switch), 209, {596, 632, 756, 662}},
      {typeid(Surface), kNoTag, {790, 628, 1068, 666}},
  };
  EXPECT_EQ(smallTop, 467.66669f);
  // Guards the loop's indexing, since the table has 26 rows. The corner handle test pins the exact
  // count.
  ASSERT_GE(mUi->NControls(), 26);
  for (int i = 0; i < 26; ++i) {
    SCOPED_TRACE(i + 1);
    IControl* c = mUi->GetControl(i);
    // The row number is the drawing position, so inserting a control in the layout shifts every
    // row after it.
    const Expected& e = expected[i];
    // Dereferencing gives the exact dynamic type, so a class derived from the expected one would
    // fail.
    EXPECT_EQ(typeid(*c), e.type);
    EXPECT_EQ(c->GetTag(), e.tag);
    EXPECT_EQ(c->GetRECT(), e.r);
    // Surfaces, and no other class in the table, let the mouse pass through.
    EXPECT_EQ(c->GetIgnoreMouse(), e.type == typeid(Surface));
  }
  // Parameters of the bound controls.
  const int params[] = {7, 8, 0, 1, 2, 4, 5, 6, 3, 9};
  for (int i = 15; i < 25; ++i)
    EXPECT_EQ(mUi->GetControl(i)->GetParamIdx(), params[i - 15]);
}

// Tags 101 to 103 occupy the same rectangle, so exactly one of them may be visible at a time. View
// 2 also shows tag 104 beside it. The view is set before Reopen because the hidden flags are then
// read from the reopened editor.
TEST_F(LayoutTest, OnlyTheSelectorsOfTheViewAreShown) {
  for (int32_t v : {2, 0, 1}) {
    SCOPED_TRACE(v);
    mView = v;
    Reopen();
    EXPECT_EQ(Tag(101)->IsHidden(), v != 0);
    EXPECT_EQ(Tag(102)->IsHidden(), v != 1);
    EXPECT_EQ(Tag(103)->IsHidden(), v != 2);
    EXPECT_EQ(Tag(104)->IsHidden(), v != 2);
  }
}

// A scale outside the range is clamped, not refused: 2 becomes 1.5 and 0.3 becomes 0.65. Width and
// height stay in unscaled layout units whatever the scale is.
TEST_F(LayoutTest, ScaleStaysWithinItsLimits) {
  mUi->SetDrawScale(2.f);
  EXPECT_EQ(mUi->GetDrawScale(), 1.5f);
  mUi->SetDrawScale(0.3f);
  EXPECT_EQ(mUi->GetDrawScale(), 0.65f);
  EXPECT_EQ(mUi->Width(), 1120);
  EXPECT_EQ(mUi->Height(), 710);
  EXPECT_EQ(mUi->FPS(), 60);
}

TEST_F(LayoutTest, CornerHandleKeepsTwentyPixelsAndDarkensUnderThePointer) {
  const auto triangleColour = [this] {
    for (const DrawCommand& c : RecordAll().Commands())
      if (c.op == DrawOp::FillTriangle)
        return c.color;
    // Matches neither expected colour, so a frame without any triangle fails the comparison
    // instead of passing by accident.
    return IColor{1, 2, 3, 4};
  };
  IControl* handle = mUi->GetCornerResizer();
  ASSERT_NE(handle, nullptr);
  // The handle exists at this point but isn't counted among the controls, so it doesn't disturb
  // the indices used in the drawing order test.
  EXPECT_EQ(mUi->NControls(), 26);
  EXPECT_EQ(handle->GetRECT(), (IRECT{1100.f, 690.f, 1120.f, 710.f}));
  EXPECT_EQ(triangleColour(), (IColor{0, 0, 0, 10}));
  MoveTo(1115.f, 705.f);
  EXPECT_EQ(triangleColour(), (IColor{0, 0, 0, 255}));
  mUi->SetDrawScale(1.25f);
  // The handle keeps its size on screen, so its layout rectangle shrinks as the scale grows: 20 /
  // 1.25 = 16 units, measured back from the corner at 1120, 710.
  EXPECT_EQ(handle->GetRECT(), (IRECT{1104.f, 694.f, 1120.f, 710.f}));
}

TEST_F(LayoutTest, SelectorTooltipShowsWhenThePointerRests) {
  // A point inside the selectors' shared rectangle. The tooltip needs the pointer to stay there
  // while time passes, and then a frame to be drawn.
  MoveTo(350.f, 93.f);
  mWindow.Advance(2.0);
  DrawFrame();
  EXPECT_TRUE(mUi->IsTooltipShown());
}

TEST_F(LayoutTest, BackgroundAndCaption) {
  struct Text {
    const char* text;
    IRECT box;
    float size;
    IColor color;
  };
  const Text texts[] = {
      {"K E S T", {24, 8, 210, 64}, 36, ink},
      {"CLIPPER  +  LIMITER", {390, 14, 730, 58}, 17, ink},
      {"CLIPPER", {37, 396, 155, 436}, 20, amber},
      {"LIMITER", {583, 396, 701, 436}, 20, sage},
      {"Threshold  /  Ceiling", {790, 628, 1068, 666}, 14, ink},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    const auto found = TextCommands(t.text);
    // Each caption must be drawn exactly once; the assertion also protects the access to found[0].
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].box, t.box);
    EXPECT_EQ(found[0].size, t.size);
    EXPECT_EQ(found[0].color, t.color);
    EXPECT_EQ(found[0].font, "KestFont");
  }
  const DisplayList& list = RecordAll();
  // The commands are checked by their position in the frame, so anything new drawn ahead of the
  // two lines moves them from 3 and 4.
  ASSERT_GE(list.Size(), 6u);
  const auto cmds = list.Commands();
  EXPECT_EQ(cmds[0].op, DrawOp::Image);
  EXPECT_EQ(cmds[0].box, (IRECT{0, 0, 1120, 710}));
  ASSERT_NE(cmds[0].image, nullptr);
  // The picture's own pixels, not layout units: 1400 over a box width of 1120 is 1.25 pixels per
  // unit.
  EXPECT_EQ(cmds[0].image->Width(), 1400);
  EXPECT_EQ(cmds[0].image->Height(), 934);
  EXPECT_EQ(cmds[3].op, DrawOp::Line);
  EXPECT_EQ(cmds[3].points[0], (Point{32, 388}));
  EXPECT_EQ(cmds[3].points[1], (Point{1088, 388}));
  EXPECT_EQ(cmds[4].op, DrawOp::Line);
  // The divider stands at half of the 1120 width and starts one unit below the horizontal line at
  // 388, so the two don't overlap.
  EXPECT_EQ(cmds[4].points[0], (Point{560, 389}));
  EXPECT_EQ(cmds[4].points[1], (Point{560, 669}));
  EXPECT_EQ(cmds[4].color, rule);
  EXPECT_EQ(cmds[4].width, 1.f);
}

TEST_F(LayoutTest, SelectorTextsAtTheDefaults) {
  EXPECT_EQ(TextCommands("Level -72 to +6").size(), 1u);
  EXPECT_EQ(TextCommands("Change +/-6 dB").size(), 1u);
  // Hidden selectors must leave no text in the frame. This string is the first option of
  // LevelRangeText.
  EXPECT_TRUE(TextCommands("Level -12 to +3").empty()); // hidden
}

TEST(ScaleFormatters, EveryOptionCharacterForCharacter) {
  const char* levels[] = {"Level -12 to +3", "Level -24 to +6", "Level -48 to +6",
                          "Level -72 to +6", "Level -96 to +6"};
  const char* depths[] = {"Depth 0 to 1 dB",  "Depth 0 to 3 dB",  "Depth 0 to 6 dB",
                          "Depth 0 to 12 dB", "Depth 0 to 24 dB", "Depth 0 to 48 dB"};
  const char* changes[] = {"Change +/-1 dB",  "Change +/-3 dB",  "Change +/-6 dB",
                           "Change +/-12 dB", "Change +/-24 dB", "Change +/-48 dB"};
  // Wraps the formatter's index, buffer and size interface. The buffer must come back
  // null-terminated, as std::string reads up to the terminator; the longest text here, "Depth 0 to
  // 48 dB", needs 17 of the 32 bytes.
  auto text = [](OptionFormatter format, int i) {
    char out[32];
    format(i, out, sizeof out);
    return std::string(out);
  };
  // There are five level ranges but six depths and six changes, hence the separate loops.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(text(LevelRangeText, i), levels[i]);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(text(DepthText, i), depths[i]);
    EXPECT_EQ(text(ChangeText, i), changes[i]);
  }
}

} // namespace
} // namespace kest_ui::test
