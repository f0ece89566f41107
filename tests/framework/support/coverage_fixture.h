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
    mPixmap.Resize(w, h);
    mRenderer.Render(mCanvas.List(), mPixmap, scale);
  }
  int Alpha(int x, int y) const { return mPixmap.Pixel(x, y)[3]; }
  double SummedCoverage() const {
    double sum = 0;
    for (int y = 0; y < mPixmap.Height(); ++y)
      for (int x = 0; x < mPixmap.Width(); ++x)
        sum += Alpha(x, y) / 255.0;
    return sum;
  }

  Canvas mCanvas;
  Renderer mRenderer;
  Pixmap mPixmap;
};

} // namespace iplug::igraphics
