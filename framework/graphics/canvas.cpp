#include "framework/graphics/canvas.h"

namespace iplug::igraphics {

void Canvas::Clear() {
  list_.Clear();
  transform_ = {};
  stack_.clear();
  clip_ = {};
  clipped_ = false;
  pathBegin_ = 0;
  strokedEnd_ = 0;
}

void Canvas::ResetState() {
  transform_ = {};
  stack_.clear();
  clip_ = {};
  clipped_ = false;
  BeginPath();
}

void Canvas::Save() {
  stack_.push_back(transform_);
}

void Canvas::Restore() {
  if (stack_.empty())
    return; // unbalanced: keep what we have
  transform_ = stack_.back();
  stack_.pop_back();
}

void Canvas::Translate(float dx, float dy) {
  transform_ = transform_.Translated(dx, dy);
}
void Canvas::Rotate(float degrees) {
  transform_ = transform_.Rotated(degrees);
}

void Canvas::SetClip(const Rect& r) {
  clip_ = r.Empty() ? Rect{} : r;
  clipped_ = !r.Empty();
}

DrawCommand& Canvas::Record(DrawOp op, Color c) {
  DrawCommand& cmd = list_.Add(op);
  cmd.color = c;
  cmd.transform = transform_;
  cmd.clip = clip_;
  cmd.clipped = clipped_;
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
  auto& v = list_.Vertices();
  v.resize(strokedEnd_);
  pathBegin_ = strokedEnd_;
}

void Canvas::MoveTo(Point p) {
  list_.Vertices().push_back({p, true});
}

void Canvas::LineTo(Point p) {
  auto& v = list_.Vertices();
  // A line without a start begins where it is.
  v.push_back({p, v.size() == pathBegin_});
}

void Canvas::StrokePath(Color c, float width) {
  const auto end = static_cast<std::uint32_t>(list_.Vertices().size());
  DrawCommand& cmd = Record(DrawOp::StrokePath, c);
  cmd.pathBegin = pathBegin_;
  cmd.pathEnd = end;
  cmd.width = width;
  strokedEnd_ = end;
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

void Canvas::DrawText(std::string_view fontKey, float size, Color c, std::string_view text,
                      const Rect& box) {
  if (text.empty())
    return;
  DrawCommand& cmd = Record(DrawOp::Text, c);
  cmd.font.assign(fontKey);
  cmd.text.assign(text);
  cmd.size = size;
  cmd.box = box;
}

} // namespace iplug::igraphics
