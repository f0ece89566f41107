#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/display_list.h"
#include "framework/graphics/font.h"
#include "framework/graphics/path.h"
#include "framework/graphics/pixmap.h"
#include "framework/graphics/rasterizer.h"
#include "framework/graphics/stroker.h"

namespace iplug::igraphics {

// Plays a display list into a pixmap at a scale (device pixels per canvas
// unit): shapes and strokes become paths, the rasterizer gives coverage, and
// solid colours, images (bilinear) and glyph masks are composited
// source-over. Holds the fonts by key and scratch buffers that it reuses, so
// that after the first frames rendering does not allocate (glyph cache growth
// apart). Main thread only.
class Renderer {
public:
  // Registers a TrueType font under a key; false when the bytes are no font.
  bool LoadFont(std::string_view key, std::span<const std::uint8_t> ttf);
  Font* FindFont(std::string_view key);

  void Render(const DisplayList& list, Pixmap& target, float scale);
  // Plays the commands [first, last) of the list, every one of them clipped
  // also to `outer` (device pixels): an area of the target redrawn alone.
  void Render(const DisplayList& list, Pixmap& target, float scale, const ClipBox& outer,
              std::size_t first, std::size_t last);

private:
  void FillSolid(const ClipBox& clip, Pixmap& target, Color c);
  void DrawImage(const DrawCommand& cmd, const Transform& device, const ClipBox& clip,
                 Pixmap& target);
  void DrawText(const DrawCommand& cmd, const Transform& device, const ClipBox& clip,
                Pixmap& target);
  // Strokes the command's subpaths, only their parts that reach the clip
  // (device pixels) through `device`.
  void StrokePolylines(const DisplayList& list, const DrawCommand& cmd, const Transform& device,
                       const ClipBox& clip);
  void CopyPixels(const DrawCommand& cmd, const ClipBox& clip, float scale, Pixmap& target);

  std::map<std::string, std::unique_ptr<Font>, std::less<>> mFonts;
  Path mPath;
  Stroker mStroker;
  Rasterizer mRasterizer;
  std::vector<Point> mPolyline;
  std::vector<PlacedGlyph> mGlyphs;
  std::vector<std::int32_t> mImageColumns;
  std::vector<std::uint32_t> mImageRow;
  // Filtered samples of the last unrotated opaque image, for its placement.
  struct ImageSamples {
    ImageHandle image;
    int level = -1;
    Transform map;
    int width = 0, height = 0;
    bool built = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    Pixmap pixels;
  };
  ImageSamples mImageSamples;
};

} // namespace iplug::igraphics
