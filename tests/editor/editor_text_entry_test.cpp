/*
 * Types into the text entry box over the knob's value strip and watches what reaches the
 * parameter. The fixture leaves the box open on -4.5, and typing changes the entry's string alone.
 * Enter or a press outside completes it as a begin/end pair of its own, with a value between them
 * if it changed; Escape closes it with no call. The click that opens the box is already an empty
 * begin/end pair, which is why some expected lists hold two.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/support/test_editor.h"
#include "framework/editor/itext_entry.h"

namespace editor_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TextEntry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(mWindow.Open(), nullptr);
    // Both the parameter and its control hold -4.5 before the click, since the entry opens with
    // that value's text. The false below marks -4.5 as a plain value, not a normalized one.
    mDelegate.Param(kGain).Set(-4.5);
    mDelegate.SendParameterValueFromDelegate(kGain, -4.5, false);
    mWindow.Click(120, 190); // the knob's value strip
    mDelegate.TakeCalls();
  }
  const ITextEntry& Entry() { return mWindow.UI()->GetTextEntry(); }

  // Declared before the window, which is built on it: members are destroyed in reverse order, so
  // the delegate goes last.
  TestDelegate mDelegate;
  HeadlessWindow mWindow{mDelegate};
};

TEST_F(TextEntry, OpensWithTheValueAllSelectedOverTheStrip) {
  ASSERT_TRUE(mWindow.UI()->IsTextEntryOpen());
  EXPECT_EQ(Entry().GetString(), "-4.5");
  EXPECT_EQ(Entry().SelectionStart(), 0);
  EXPECT_EQ(Entry().SelectionEnd(), 4);
  EXPECT_EQ(Entry().GetRECT(), (IRECT{100, 180, 200, 200}));
  mWindow.Frame();
  bool white = false, text = false;
  for (const DrawCommand& c : mWindow.List().Commands()) {
    white |= c.op == DrawOp::FillRoundRect && c.color == IColor{255, 255, 255, 255} &&
             c.box == Entry().GetRECT();
    text |= c.op == DrawOp::Text && c.text == "-4.5" && c.color == IColor{0, 0, 0, 255} &&
            c.size == 16.f && c.font == "KestFont";
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(text);
}

TEST_F(TextEntry, EditingKeysAndTheLengthLimit) {
  struct Step {
    const char* typed;
    EVirtualKey key;
    const char* expect;
    int caret;
  };
  // Steps run in order, each on the string the one before left. The literal with \x01 is split
  // because a hex escape takes all following hex digits and would swallow the 99.
  const Step steps[] = {
      {"12.345678", EVirtualKey::None, "12.3456", 7}, // replaces the selection; at most 7
      {nullptr, EVirtualKey::Backspace, "12.345", 6},
      {nullptr, EVirtualKey::Home, "12.345", 0},
      {nullptr, EVirtualKey::Delete, "2.345", 0},
      {nullptr, EVirtualKey::Right, "2.345", 1},
      {"-", EVirtualKey::None, "2-.345", 2},
      {nullptr, EVirtualKey::Left, "2-.345", 1},
      {nullptr, EVirtualKey::Backspace, "-.345", 0},
      {nullptr, EVirtualKey::Backspace, "-.345", 0}, // nothing before the caret
      {nullptr, EVirtualKey::End, "-.345", 5},
      {nullptr, EVirtualKey::Delete, "-.345", 5}, // nothing after it
      {"\t\x01"
       "99",
       EVirtualKey::None, "-.34599", 7},      // control characters dropped
      {"1", EVirtualKey::None, "-.34599", 7}, // full
  };
  for (const Step& s : steps) {
    if (s.typed)
      EXPECT_TRUE(mWindow.Text(s.typed));
    else
      EXPECT_TRUE(mWindow.Key(s.key));
    EXPECT_EQ(Entry().GetString(), s.expect) << (s.typed ? s.typed : "key");
    EXPECT_EQ(Entry().GetCaret(), s.caret) << (s.typed ? s.typed : "key");
    EXPECT_EQ(Entry().SelectionStart(), Entry().SelectionEnd());
  }
  EXPECT_THAT(mDelegate.mCalls, IsEmpty());
}

TEST_F(TextEntry, EnterCompletesAsOneEdit) {
  mWindow.Text("-10");
  mWindow.Key(EVirtualKey::Enter);
  EXPECT_FALSE(mWindow.UI()->IsTextEntryOpen());
  // The range runs from -30 to 30, so -10 is (-10 + 30) / 60 = 0.3333; text read as 0 gives
  // 0.5000.
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "value 0 0.3333", "end 0"));
  EXPECT_DOUBLE_EQ(mDelegate.Param(kGain).Value(), -10.0);
  // The same value again is no edit; a text that is no number reads as 0.
  mWindow.Advance(1.0);
  // The pause above keeps this click from counting as a double-click, which sets the default on a
  // knob.
  mWindow.Click(120, 190);
  mWindow.Key(EVirtualKey::Enter);
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "end 0", "begin 0", "end 0"));
  mWindow.Advance(1.0);
  mWindow.Click(120, 190);
  mWindow.Text("abc");
  mWindow.Key(EVirtualKey::Enter);
  EXPECT_THAT(mDelegate.TakeCalls(),
              ElementsAre("begin 0", "end 0", "begin 0", "value 0 0.5000", "end 0"));
}

TEST_F(TextEntry, PressOutsideCompletesAndEscapeCancels) {
  mWindow.Text("7");
  mWindow.Advance(1.0);
  mWindow.Click(700, 600); // outside: completes, and the press goes nowhere else
  EXPECT_FALSE(mWindow.UI()->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(mDelegate.Param(kGain).Value(), 7.0);
  mDelegate.TakeCalls();
  mWindow.Advance(1.0);
  mWindow.Click(120, 190);
  mWindow.Text("20");
  mWindow.Click(105, 185); // inside the box: nothing
  EXPECT_TRUE(mWindow.UI()->IsTextEntryOpen());
  EXPECT_TRUE(mWindow.Key(EVirtualKey::Escape));
  EXPECT_FALSE(mWindow.UI()->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(mDelegate.Param(kGain).Value(), 7.0);
  // One pair in all, from the opening click: neither the press inside the box nor Escape reached
  // the knob.
  EXPECT_THAT(mDelegate.TakeCalls(), ElementsAre("begin 0", "end 0"));
  // Closed: keys and text are not taken.
  EXPECT_FALSE(mWindow.Key(EVirtualKey::Enter));
  EXPECT_FALSE(mWindow.Text("1"));
}

TEST(TextEntryPrompt, NeedsAParameterAndPermission) {
  TestDelegate delegate;
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  g.GetControlWithTag(kTagTopKnob)->PromptUserInput({0, 0, 50, 20}); // not allowed
  g.GetControlWithTag(kTagPlain)->PromptUserInput({0, 0, 50, 20});   // no parameter
  EXPECT_FALSE(g.IsTextEntryOpen());
}

} // namespace
} // namespace editor_test
