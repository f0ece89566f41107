#pragma once

#include <string>
#include <string_view>

#include "framework/graphics/canvas.h"
#include "framework/graphics/pixmap.h"
#include "framework/graphics/renderer.h"

namespace iplug::platform {

// An offscreen canvas for tests and snapshots: record drawing calls in canvas
// units, render them at a scale into pixels, write a PNG. The pixmap measures
// the logical size times the scale, rounded. Allocates on construction and
// while recording or rendering grows its buffers. One thread at a time.
class HeadlessCanvas {
public:
  HeadlessCanvas(int width, int height, float scale);

  igraphics::Canvas& Canvas() { return mCanvas; }
  igraphics::Renderer& Renderer() { return mRenderer; }
  float Scale() const { return mScale; }

  // Registers a font from the module's embedded resources under a key.
  bool LoadFontResource(std::string_view key, std::string_view fileName);

  // Clears to the background colour, renders what was recorded and returns
  // the pixels; the recording stays until Canvas().Clear().
  const igraphics::Pixmap& Render(igraphics::Color background = {0, 0, 0, 0});
  const igraphics::Pixmap& Pixels() const { return mPixmap; }
  bool WritePng(const std::string& path) const;

private:
  igraphics::Canvas mCanvas;
  igraphics::Renderer mRenderer;
  igraphics::Pixmap mPixmap;
  float mScale;
};

// Renders any display list at a scale into a PNG file of the logical size
// times the scale, on a transparent background.
bool RenderToPng(const igraphics::DisplayList& list, igraphics::Renderer& renderer, int width,
                 int height, float scale, const std::string& path);

} // namespace iplug::platform
