// The test layout after a few edits, rendered through a headless window at
// draw scale 1.5, against a stored image: the text entry box with its caret,
// a switch turned on, the slider moved by a press and the corner handle
// under the pointer. The rendered image is written to the temporary folder
// for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/support/test_editor.h"
#include "support/golden_image.h"

namespace editor_test {
namespace {

const std::filesystem::path kGolden =
    std::filesystem::path(__FILE__).parent_path() / "golden" / "editor_layout.png";

TEST(EditorGolden, EditedLayoutMatchesTheStoredImage) {
  TestDelegate delegate(720, 400);
  HeadlessWindow window(delegate);
  IGraphics& g = *window.Open();
  g.SetDrawScale(1.5f);
  window.Frame();
  window.Click(250, 320); // the slider to the middle
  window.Advance(1.0);
  window.Click(540, 115); // the switch on
  window.Advance(1.0);
  window.Click(120, 190); // the knob's text entry
  window.Text("12");
  window.Key(EVirtualKey::Left);
  window.MouseMove(715, 395); // over the corner handle
  window.Frame();
  const Pixmap& out = window.Pixels();
  ASSERT_EQ(out.Width(), 1080);
  ASSERT_EQ(out.Height(), 600);
  kest::test::ExpectMatchesGolden(out, kGolden, kest::test::kStrictGolden);
}

} // namespace
} // namespace editor_test
