// The whole editor at its defaults, rendered headless at the smallest, the
// design and the largest scale, against stored images. With
// KEST_UPDATE_GOLDEN=1 the stored images are rewritten from this build.
#include <cmath>
#include <filesystem>

#include "plugin/support/kest_editor_fixture.h"
#include "support/golden_image.h"

namespace kest::test {
namespace {

namespace fs = std::filesystem;
using namespace iplug::igraphics;

const fs::path kGoldenDir = fs::path(__FILE__).parent_path().parent_path() / "ui" / "golden";

class EditorGolden : public KestEditorFixture, public ::testing::WithParamInterface<float> {};

TEST_P(EditorGolden, MatchesTheStoredImage) {
  const float scale = GetParam();
  mUi->SetDrawScale(scale);
  DrawFrame();
  const Pixmap& out = mUi->Backbuffer();
  EXPECT_EQ(out.Width(), static_cast<int>(std::lround(1120 * scale)));
  EXPECT_EQ(out.Height(), static_cast<int>(std::lround(710 * scale)));

  const std::string name = "editor_" + std::to_string(std::lround(scale * 100)) + ".png";
  ExpectMatchesGolden(out, kGoldenDir / name);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorGolden, ::testing::Values(0.65f, 1.0f, 1.5f),
                         [](const auto& info) {
                           return "Scale" + std::to_string(std::lround(info.param * 100));
                         });

} // namespace
} // namespace kest::test
