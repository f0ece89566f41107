#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/graphics/color.h"
#include "framework/graphics/geometry.h"
#include "framework/graphics/image.h"
#include "framework/graphics/kept_pixels.h"
#include "framework/graphics/pixmap.h"

namespace iplug::igraphics {

enum class DrawOp : std::uint8_t {
  FillRoundRect,   // box, radius
  StrokeRoundRect, // box, radius, width
  Line,            // points[0] to points[1], width
  StrokePath,      // the command's path vertices, width
  StrokeArc,       // points[0] centre, radius, angle0 to angle1, width
  FillCircle,      // points[0] centre, radius
  FillTriangle,    // points[0..2]
  Image,           // image into box
  Text,            // text, font, size, centred in box
  Pixels,          // pixels copied as they are, top-left at device pixel (box.l, box.t)
};

// A vertex of a recorded path; `move` starts a new subpath.
struct PathVertex {
  Point p;
  bool move = false;
};

// One recorded drawing call, in the user coordinates of the call, with the
// transform (user to canvas units) and the clip (canvas units; no clip when
// `clipped` is false) that were current.
struct DrawCommand {
  DrawOp op = DrawOp::FillRoundRect;
  Color color;
  Rect box;
  Point points[3];
  float radius = 0.f;
  float width = 0.f;
  float size = 0.f;
  float angle0 = 0.f, angle1 = 0.f;
  std::uint32_t pathBegin = 0, pathEnd = 0;
  std::string text;
  std::string font;
  ImageHandle image;
  // Pixels: device pixels made at the scale `size`; drawn at that scale only,
  // whatever the transform.
  std::shared_ptr<const KeptPixels> pixels;
  Transform transform;
  Rect clip;
  bool clipped = false;
};

// What a canvas was asked to draw, in order, between the drawing calls and
// the rasterizer; tests read it to see what was drawn. Recording allocates
// until the vectors have grown to a frame's size; Clear keeps the capacity.
class DisplayList {
public:
  void Clear() {
    mCommands.clear();
    mVertices.clear();
  }
  std::span<const DrawCommand> Commands() const { return mCommands; }
  std::span<const PathVertex> Path(const DrawCommand& c) const {
    return std::span<const PathVertex>(mVertices).subspan(c.pathBegin, c.pathEnd - c.pathBegin);
  }
  std::size_t Size() const { return mCommands.size(); }

  DrawCommand& Add(DrawOp op) {
    mCommands.emplace_back();
    mCommands.back().op = op;
    return mCommands.back();
  }
  std::vector<PathVertex>& Vertices() { return mVertices; }

private:
  std::vector<DrawCommand> mCommands;
  std::vector<PathVertex> mVertices;
};

} // namespace iplug::igraphics
