// The whole editor at its defaults, rendered headless at the smallest, the
// design and the largest scale, against stored images. With
// KEST_UPDATE_GOLDEN=1 the stored images are rewritten from this build.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/graphics/png_codec.h"
#include "plugin/support/kest_editor_fixture.h"

namespace kest::test {
namespace {

namespace fs = std::filesystem;
using namespace iplug::igraphics;

const fs::path kGoldenDir = fs::path(__FILE__).parent_path().parent_path() / "ui" / "golden";

class EditorGolden : public KestEditorFixture, public ::testing::WithParamInterface<float> {};

TEST_P(EditorGolden, MatchesTheStoredImage) {
  const float scale = GetParam();
  ui->SetDrawScale(scale);
  DrawFrame();
  const Pixmap& out = ui->Backbuffer();
  EXPECT_EQ(out.Width(), static_cast<int>(std::lround(1120 * scale)));
  EXPECT_EQ(out.Height(), static_cast<int>(std::lround(710 * scale)));

  const std::string name = "editor_" + std::to_string(std::lround(scale * 100)) + ".png";
  const fs::path golden = kGoldenDir / name;
  const fs::path actual = fs::temp_directory_path() / ("kest_" + name);
  ASSERT_TRUE(WritePngFile(out, actual.string()));
  if (const char* update = std::getenv("KEST_UPDATE_GOLDEN"); update && *update == '1') {
    fs::create_directories(kGoldenDir);
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
  }

  std::ifstream in(golden, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const ImageHandle stored = DecodePng(bytes);
  ASSERT_TRUE(stored) << "missing " << golden << "; rendered " << actual
                      << " (KEST_UPDATE_GOLDEN=1 stores it)";
  ASSERT_EQ(stored->Width(), out.Width());
  ASSERT_EQ(stored->Height(), out.Height());
  int worst = 0, off = 0;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const int g = static_cast<int>((stored->Row(y)[x] >> (8 * ch)) & 255);
        const int d = std::abs(g - out.Pixel(x, y)[ch]);
        worst = std::max(worst, d);
        off += d > 2;
      }
  EXPECT_LE(worst, 8) << "compare " << actual << " with " << golden;
  EXPECT_LE(off, out.Width() * out.Height() / 2000) << "compare " << actual << " with " << golden;
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorGolden, ::testing::Values(0.65f, 1.0f, 1.5f),
                         [](const auto& info) {
                           return "Scale" + std::to_string(std::lround(info.param * 100));
                         });

} // namespace
} // namespace kest::test
