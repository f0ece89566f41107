// The test layout after a few edits, rendered through a headless window at
// draw scale 1.5, against a stored image: the text entry box with its caret,
// a switch turned on, the slider moved by a press and the corner handle
// under the pointer. The rendered image is written to the temporary folder
// for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "editor/support/test_editor.h"
#include "framework/graphics/png_codec.h"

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
  const std::filesystem::path actual =
      std::filesystem::temp_directory_path() / "editor_layout.actual.png";
  ASSERT_TRUE(window.WritePng(actual.string()));

  std::ifstream in(kGolden, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const ImageHandle golden = DecodePng(bytes);
  ASSERT_TRUE(golden) << "missing " << kGolden << "; rendered " << actual;
  ASSERT_EQ(golden->Width(), out.Width());
  ASSERT_EQ(golden->Height(), out.Height());
  int worst = 0, off = 0;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const int gv = static_cast<int>((golden->Row(y)[x] >> (8 * ch)) & 255);
        const int d = std::abs(gv - out.Pixel(x, y)[ch]);
        worst = std::max(worst, d);
        off += d > 1;
      }
  EXPECT_LE(worst, 3) << "compare " << actual << " with " << kGolden;
  EXPECT_LE(off, 40) << "channels off by more than 1; compare " << actual;
}

} // namespace
} // namespace editor_test
