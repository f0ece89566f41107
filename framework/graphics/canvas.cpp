/*
 * Turns drawing calls into commands on a display list without producing pixels. A drawing call
 * goes through Record, which stamps the current transform and clip on a new command, and then
 * fills in the fields its operation uses. Path vertices share one array in which a stroke command
 * refers to its range by index, and mStrokedEnd guards the vertices that recorded strokes still
 * need.
 */
#include "framework/graphics/canvas.h"

#include <utility>

namespace iplug::igraphics {

// The path indices point into the vertex array, so they return to zero together with it.
void Canvas::Clear() {
  mList.Clear();
  mTransform = {};
  mStack.clear();
  mClip = {};
  mClipped = false;
  mPathBegin = 0;
  mStrokedEnd = 0;
}

void Canvas::ResetState() {
  mTransform = {};
  mStack.clear();
  mClip = {};
  mClipped = false;
  // Dropping only the unstroked vertices keeps the ranges of recorded strokes valid.
  BeginPath();
}

void Canvas::Save() {
  mStack.push_back(mTransform);
}

void Canvas::Restore() {
  if (mStack.empty())
    return; // unbalanced: keep what we have
  mTransform = mStack.back();
  mStack.pop_back();
}

void Canvas::Translate(float dx, float dy) {
  mTransform = mTransform.Translated(dx, dy);
}
void Canvas::Rotate(float degrees) {
  mTransform = mTransform.Rotated(degrees);
}

void Canvas::SetClip(const Rect& r) {
  mClip = r.Empty() ? Rect{} : r;
  mClipped = !r.Empty();
}

// The reference points into the command vector, so the caller must finish filling it before the
// next Record, which may move the commands.
DrawCommand& Canvas::Record(DrawOp op, Color c) {
  DrawCommand& cmd = mList.Add(op);
  cmd.color = c;
  cmd.transform = mTransform;
  cmd.clip = mClip;
  cmd.clipped = mClipped;
  return cmd;
}

void Canvas::FillRoundRect(Color c, const Rect& r, float radius) {
  DrawCommand& cmd = Record(DrawOp::FillRoundRect, c);
  cmd.box = r;
  cmd.radius = radius;
}

void Canvas::StrokeRoundRect(Color c, const Rect& r, float radius, float width) {
  DrawCommand& cmd = Record(DrawOp::StrokeRoundRect, c);
  cmd.box = r;
  cmd.radius = radius;
  cmd.width = width;
}

void Canvas::DrawLine(Color c, Point a, Point b, float width) {
  DrawCommand& cmd = Record(DrawOp::Line, c);
  cmd.points[0] = a;
  cmd.points[1] = b;
  cmd.width = width;
}

void Canvas::BeginPath() {
  // Vertices of a path that was never stroked are dropped.
  auto& v = mList.Vertices();
  // After a stroke of vertices 0 to 2, mStrokedEnd is 3; two further unstroked points are cut off
  // here and the next path starts at 3 again.
  v.resize(mStrokedEnd);
  mPathBegin = mStrokedEnd;
}

void Canvas::MoveTo(Point p) {
  mList.Vertices().push_back({p, true});
}

void Canvas::LineTo(Point p) {
  auto& v = mList.Vertices();
  // A line without a start begins where it is.
  v.push_back({p, v.size() == mPathBegin});
}

void Canvas::StrokePath(Color c, float width) {
  const auto end = static_cast<std::uint32_t>(mList.Vertices().size());
  DrawCommand& cmd = Record(DrawOp::StrokePath, c);
  cmd.pathBegin = mPathBegin;
  cmd.pathEnd = end;
  cmd.width = width;
  // mPathBegin stays, so points added without BeginPath extend this path, and a second stroke
  // covers the earlier points too.
  mStrokedEnd = end;
}

void Canvas::StrokeArc(Color c, Point centre, float radius, float angle0, float angle1,
                       float width) {
  DrawCommand& cmd = Record(DrawOp::StrokeArc, c);
  cmd.points[0] = centre;
  cmd.radius = radius;
  cmd.angle0 = angle0;
  cmd.angle1 = angle1;
  cmd.width = width;
}

void Canvas::FillCircle(Color c, Point centre, float radius) {
  DrawCommand& cmd = Record(DrawOp::FillCircle, c);
  cmd.points[0] = centre;
  cmd.radius = radius;
}

void Canvas::FillTriangle(Color c, Point a, Point b, Point p) {
  DrawCommand& cmd = Record(DrawOp::FillTriangle, c);
  cmd.points[0] = a;
  cmd.points[1] = b;
  cmd.points[2] = p;
}

void Canvas::DrawImage(const ImageHandle& image, const Rect& r) {
  if (!image)
    return;
  DrawCommand& cmd = Record(DrawOp::Image, Color{255, 255, 255, 255});
  cmd.image = image;
  cmd.box = r;
}

void Canvas::DrawPixels(std::shared_ptr<const KeptPixels> pixels, int left, int top, float scale) {
  if (!pixels)
    return;
  DrawCommand& cmd = Record(DrawOp::Pixels, Color{255, 255, 255, 255});
  // The dimensions must be read before pixels is moved into the command. With left 10 and a width
  // of 40, the right edge is 50.
  cmd.box = {static_cast<float>(left), static_cast<float>(top),
             static_cast<float>(left + pixels->Width()),
             static_cast<float>(top + pixels->Height())};
  cmd.size = scale;
  cmd.pixels = std::move(pixels);
}

void Canvas::DrawText(std::string_view fontKey, float size, Color c, std::string_view text,
                      const Rect& box) {
  if (text.empty())
    return;
  DrawCommand& cmd = Record(DrawOp::Text, c);
  // The characters are copied, so the caller's text need not outlive the call.
  cmd.font.assign(fontKey);
  cmd.text.assign(text);
  cmd.size = size;
  cmd.box = box;
}

} // namespace iplug::igraphics
