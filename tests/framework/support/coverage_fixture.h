#pragma once

// A canvas rendered into a transparent pixmap, read back as coverage: the
// alpha that opaque white leaves behind.

#include <gtest/gtest.h>

#include "framework/graphics/canvas.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {

inline constexpr Color kWhite{255, 255, 255, 255};

class CoverageFixture : public ::testing::Test {
protected:
  void Render(int w, int h, float scale = 1.f) {
    pixmap.Resize(w, h);
    renderer.Render(canvas.List(), pixmap, scale);
  }
  int Alpha(int x, int y) const { return pixmap.Pixel(x, y)[3]; }
  double SummedCoverage() const {
    double sum = 0;
    for (int y = 0; y < pixmap.Height(); ++y)
      for (int x = 0; x < pixmap.Width(); ++x)
        sum += Alpha(x, y) / 255.0;
    return sum;
  }

  Canvas canvas;
  Renderer renderer;
  Pixmap pixmap;
};

} // namespace iplug::igraphics
