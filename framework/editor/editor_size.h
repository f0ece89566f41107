#pragma once

#include <cstdint>

namespace iplug::igraphics {

// A window size in device pixels.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The one place where an editor's draw scale, its screen scale and its
// window size in pixels meet: what a host is told (get_size, adjust_size),
// what set_size and the corner handle give, and the window the editor
// opens, all come from here. Single precision throughout.
//
// A draw scale f at screen scale s gives each side as
// round(s × round(side × f)), halves away from zero. The sizes a host gets are the settled ones:
// those whose fitting scale gives them back exactly, so that a host's set_size of any size it was
// told leaves the window as it is.
struct EditorSizeRule {
  int width = 0;  // logical canvas
  int height = 0; // logical canvas
  float minScale = 0.f;
  float maxScale = 1e6f;

  // The draw scale at which the canvas fits width x height pixels (the
  // smaller of the two ratios), within the limits.
  float Fit(PixelSize size, float screenScale) const;
  // The window size of a draw scale.
  PixelSize Pixels(float drawScale, float screenScale) const;
  // The nearest size the editor takes exactly: the size of the fitting
  // scale, moved by a pixel where that size would not give itself back.
  PixelSize Settle(PixelSize size, float screenScale) const;
  // The settled size nearest to a draw scale's.
  PixelSize SettledPixels(float drawScale, float screenScale) const {
    return Settle(Pixels(drawScale, screenScale), screenScale);
  }
};

} // namespace iplug::igraphics
