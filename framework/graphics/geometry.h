#pragma once

#include <cmath>

namespace iplug::igraphics {

struct Point {
  float x = 0.f, y = 0.f;

  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle (left, top, right, bottom), y downward.
struct Rect {
  float l = 0.f, t = 0.f, r = 0.f, b = 0.f;

  float W() const { return r - l; }
  float H() const { return b - t; }
  float MW() const { return 0.5f * (l + r); }
  float MH() const { return 0.5f * (t + b); }
  bool Empty() const { return l == 0.f && t == 0.f && r == 0.f && b == 0.f; }
  bool HasArea() const { return r > l && b > t; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// Degrees, 0 pointing up, positive clockwise (y downward): the point at
// angle a on a circle of radius r around c.
inline Point PointOnCircle(Point c, float r, double degrees) {
  const double a = degrees * (3.14159265358979323846 / 180.0);
  return {static_cast<float>(c.x + r * std::sin(a)), static_cast<float>(c.y - r * std::cos(a))};
}

// An affine map x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Transform Scale(double s) { return {s, 0, 0, s, 0, 0}; }

  Point Apply(Point p) const {
    return {static_cast<float>(a * p.x + c * p.y + e), static_cast<float>(b * p.x + d * p.y + f)};
  }

  // this then other: other.Apply(this.Apply(p)).
  Transform Then(const Transform& o) const {
    return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
            o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
  }

  // Translation or rotation applied before this transform (in its user space).
  Transform Translated(double dx, double dy) const {
    return {a, b, c, d, e + a * dx + c * dy, f + b * dx + d * dy};
  }
  // Clockwise on screen for positive degrees, since y points down.
  Transform Rotated(double degrees) const {
    const double r = degrees * (3.14159265358979323846 / 180.0);
    double s = std::sin(r), co = std::cos(r);
    // Exact quarter turns keep rotated images pixel-exact.
    const double q = degrees / 90.0;
    if (q == std::floor(q)) {
      const int k = ((static_cast<int>(std::fmod(q, 4.0)) % 4) + 4) % 4;
      static constexpr double kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
      s = kSin[k];
      co = kCos[k];
    }
    return {a * co + c * s, b * co + d * s, -a * s + c * co, -b * s + d * co, e, f};
  }

  double Det() const { return a * d - b * c; }
  // The length by which the map scales a unit length, on average.
  double ScaleFactor() const { return std::sqrt(std::fabs(Det())); }
  bool IsAxisAligned() const { return b == 0 && c == 0; }

  Transform Inverted() const {
    const double det = Det();
    if (det == 0)
      return {0, 0, 0, 0, 0, 0};
    const double id = 1.0 / det;
    return {d * id, -b * id, -c * id, a * id, (c * f - d * e) * id, (b * e - a * f) * id};
  }

  friend bool operator==(const Transform&, const Transform&) = default;
};

} // namespace iplug::igraphics
