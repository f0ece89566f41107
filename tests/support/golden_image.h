#pragma once

// Compares a rendered image with a stored golden image, within a tolerance.
// With KEST_UPDATE_GOLDEN=1 the rendering replaces the stored image first.
// The rendering is always written to the temporary folder, so a failure can
// be looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/graphics/pixmap.h"
#include "framework/graphics/png_codec.h"

namespace kest::test {

// No channel off by more than `worst`, and at most `offLimit` channels off
// by more than `offBy` (by default one in 2000 pixels' worth).
struct GoldenTolerance {
  int worst = 8;
  int offBy = 2;
  int offLimit = -1;
};

// For renderings of our own drawing code alone, which only rounding moves.
inline constexpr GoldenTolerance kStrictGolden{.worst = 3, .offBy = 1, .offLimit = 40};

inline void ExpectMatchesGolden(const iplug::igraphics::Pixmap& out,
                                const std::filesystem::path& golden,
                                GoldenTolerance tolerance = {}) {
  namespace fs = std::filesystem;
  const fs::path actual = fs::temp_directory_path() / ("kest_" + golden.filename().string());
  ASSERT_TRUE(iplug::igraphics::WritePngFile(out, actual.string()));
  if (const char* update = std::getenv("KEST_UPDATE_GOLDEN"); update && *update == '1') {
    fs::create_directories(golden.parent_path());
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
  }
  std::ifstream in(golden, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const iplug::igraphics::ImageHandle stored = iplug::igraphics::DecodePng(bytes);
  ASSERT_TRUE(stored) << "missing " << golden << "; rendered " << actual
                      << " (KEST_UPDATE_GOLDEN=1 stores it)";
  ASSERT_EQ(stored->Width(), out.Width());
  ASSERT_EQ(stored->Height(), out.Height());
  int largest = 0, off = 0;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const int g = static_cast<int>((stored->Row(y)[x] >> (8 * ch)) & 255);
        const int d = std::abs(g - out.Pixel(x, y)[ch]);
        largest = std::max(largest, d);
        off += d > tolerance.offBy;
      }
  const int offLimit =
      tolerance.offLimit >= 0 ? tolerance.offLimit : out.Width() * out.Height() / 2000;
  EXPECT_LE(largest, tolerance.worst) << "compare " << actual << " with " << golden;
  EXPECT_LE(off, offLimit) << "channels off by more than " << tolerance.offBy << "; compare "
                           << actual << " with " << golden;
}

} // namespace kest::test
