#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "framework/graphics/display_list.h"

namespace iplug::igraphics {

// The drawing calls, in canvas units (y downward; angles in degrees, 0 up,
// clockwise positive). Each call is recorded into the display list with the
// current transform and clip; a renderer turns the list into pixels at any
// scale. Lines and strokes use miter joins (limit 10) and butt caps; every
// operation is normal source-over. Recording may allocate (list growth).
class Canvas {
public:
  DisplayList& List() { return mList; }
  const DisplayList& List() const { return mList; }
  // Forgets the recorded calls and resets transform, clip and path.
  void Clear();
  // Resets transform, transform stack, clip and the unstroked path, keeping
  // what was recorded: a fresh state for the next drawer on the same list.
  void ResetState();

  // The transform stack. Save and Restore keep the transform only.
  void Save();
  void Restore();
  void Translate(float dx, float dy);
  void Rotate(float degrees);
  const Transform& CurrentTransform() const { return mTransform; }

  // Clip to a rectangle in canvas units, independent of the transform;
  // the empty rectangle (0, 0, 0, 0) removes the clip.
  void SetClip(const Rect& r);

  void FillRoundRect(Color c, const Rect& r, float radius);
  void StrokeRoundRect(Color c, const Rect& r, float radius, float width);
  void DrawLine(Color c, Point a, Point b, float width);

  void BeginPath();
  void MoveTo(Point p);
  void LineTo(Point p);
  // Strokes the current path; it stays current until the next BeginPath.
  void StrokePath(Color c, float width);

  void StrokeArc(Color c, Point centre, float radius, float angle0, float angle1, float width);
  void FillCircle(Color c, Point centre, float radius);
  void FillTriangle(Color c, Point a, Point b, Point p);
  // Stretches the image over the rectangle (bilinear); null draws nothing.
  void DrawImage(const ImageHandle& image, const Rect& r);
  // Centred horizontally and vertically in the box; an empty text draws
  // nothing. Texts ignore the rotation of the transform.
  void DrawText(std::string_view fontKey, float size, Color c, std::string_view text,
                const Rect& box);
  // Copies device pixels that were rendered at `scale` (a part of a picture
  // kept to be shown again) with their top-left at device pixel (left, top),
  // within the clip; at another scale it draws nothing. Null draws nothing.
  void DrawPixels(std::shared_ptr<const KeptPixels> pixels, int left, int top, float scale);

private:
  DrawCommand& Record(DrawOp op, Color c);

  DisplayList mList;
  Transform mTransform;
  std::vector<Transform> mStack;
  Rect mClip;
  bool mClipped = false;
  std::uint32_t mPathBegin = 0;
  std::uint32_t mStrokedEnd = 0; // vertices up to here belong to recorded strokes
};

} // namespace iplug::igraphics
