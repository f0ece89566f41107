/*
 * Renders recorded drawing calls into an in-memory pixmap and saves it as a PNG. The pixmap is
 * sized once, at construction, and each Render overwrites it, so a returned reference shows the
 * latest picture. WritePng saves the pixels as they stand without rendering, so Render has to come
 * first.
 */
#include "framework/platform/headless/headless_canvas.h"

#include <cmath>

#include "framework/graphics/png_codec.h"
#include "framework/platform/resources.h"

namespace iplug::platform {

namespace {

// Scales arrive as floats (0.65f is 0.6499999762); taken as the decimal
// they were written as, 710 x 0.65 gives 462, not 461.
int DeviceSize(int logical, float scale) {
  const double s = std::round(static_cast<double>(scale) * 1e6) / 1e6;
  return static_cast<int>(std::lround(logical * s));
}

} // namespace

HeadlessCanvas::HeadlessCanvas(int width, int height, float scale)
    : mPixmap(DeviceSize(width, scale), DeviceSize(height, scale)), mScale(scale) {}

bool HeadlessCanvas::LoadFontResource(std::string_view key, std::string_view fileName) {
  return mRenderer.LoadFont(key, FindEmbeddedResource(fileName));
}

const igraphics::Pixmap& HeadlessCanvas::Render(igraphics::Color background) {
  mPixmap.Fill(background);
  mRenderer.Render(mCanvas.List(), mPixmap, mScale);
  return mPixmap;
}

bool HeadlessCanvas::WritePng(const std::string& path) const {
  return igraphics::WritePngFile(mPixmap, path);
}

bool RenderToPng(const igraphics::DisplayList& list, igraphics::Renderer& renderer, int width,
                 int height, float scale, const std::string& path) {
  // Uses a pixmap of its own, never filled here. Text depends on the fonts already loaded into the
  // caller's renderer.
  igraphics::Pixmap pixmap(DeviceSize(width, scale), DeviceSize(height, scale));
  renderer.Render(list, pixmap, scale);
  return igraphics::WritePngFile(pixmap, path);
}

} // namespace iplug::platform
