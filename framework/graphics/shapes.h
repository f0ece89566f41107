#pragma once

#include "framework/graphics/geometry.h"
#include "framework/graphics/path.h"

namespace iplug::igraphics {

// Flattened outlines of the canvas's shapes, appended to a path as closed
// contours. Coordinates are in user space; `pixelsPerUnit` (the transform's
// scale) sets how finely curves are divided, so that no chord strays more
// than 1/200 of a device pixel from the curve. Curves are divided
// into chords whose polygon has the area of the true curve.
// `reverse` appends the contour in the opposite direction (holes).

void AppendRect(Path& path, const Rect& r, bool reverse = false);
void AppendRoundRect(Path& path, const Rect& r, float radius, double pixelsPerUnit,
                     bool reverse = false);
void AppendCircle(Path& path, Point centre, float radius, double pixelsPerUnit,
                  bool reverse = false);
// The band between radii inner and outer, from angle a0 to a1 (degrees, 0 up,
// clockwise): a stroked arc with butt ends. A sweep of 360 or more gives a ring.
void AppendArcBand(Path& path, Point centre, float inner, float outer, float a0, float a1,
                   double pixelsPerUnit);
void AppendTriangle(Path& path, Point a, Point b, Point c);

// How many chords a curve of this radius and sweep needs.
int ArcSegments(float radius, double sweepDegrees, double pixelsPerUnit);

} // namespace iplug::igraphics
