// Makes the editor's two images, procedurally and deterministically (its own
// random generator, no clock): the same bytes on every build.
//
//   kest_art_generator OUTPUT_DIR
//
// kest-v2-panel.png: 1400 x 934, RGB. A worn, scratched dark metal plate,
//   brushed, with lighter worn edges and corners. No text or markings.
// kest-v2-knob.png: 320 x 320, RGBA, transparent outside the knob. A round
//   black knob with a knurled rim and a short light index line pointing up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
  explicit Random(std::uint64_t seed) : mState(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
  std::uint64_t mState;
};

std::uint64_t Hash(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  std::uint64_t h = seed ^ (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                    (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

double Lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  return static_cast<double>(Hash(x, y, seed) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

double Smooth(double t) {
  return t * t * (3.0 - 2.0 * t);
}

// Value noise in [-1, 1] with cells of sx by sy pixels.
double Noise(double x, double y, double sx, double sy, std::uint64_t seed) {
  const double u = x / sx, v = y / sy;
  const double fu = std::floor(u), fv = std::floor(v);
  const auto iu = static_cast<std::int64_t>(fu), iv = static_cast<std::int64_t>(fv);
  const double tu = Smooth(u - fu), tv = Smooth(v - fv);
  const double a = Lattice(iu, iv, seed), b = Lattice(iu + 1, iv, seed);
  const double c = Lattice(iu, iv + 1, seed), d = Lattice(iu + 1, iv + 1, seed);
  return (a + (b - a) * tu) + ((c + (d - c) * tu) - (a + (b - a) * tu)) * tv;
}

double Fractal(double x, double y, double scale, int octaves, std::uint64_t seed) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * Noise(x, y, scale, scale, seed + o * 101);
    norm += amp;
    amp *= 0.5;
    scale *= 0.5;
  }
  return sum / norm;
}

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

bool WritePng(const std::string& path, int w, int h, int comp,
              const std::vector<std::uint8_t>& px) {
  if (!stbi_write_png(path.c_str(), w, h, comp, px.data(), w * comp)) {
    std::fprintf(stderr, "kest_art_generator: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Distance from p to the segment ab.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = Clamp01(t);
  const double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

bool MakePanel(const std::string& path) {
  constexpr int W = 1400, H = 934;
  std::vector<double> light(static_cast<std::size_t>(W) * H); // brightness offset
  std::vector<double> wear(static_cast<std::size_t>(W) * H);  // 0 fresh .. 1 worn bare
  Random random(0x4B45535450414E45ull);

  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Mottled surface and the grain of horizontal brushing.
      double l = 7.0 * Fractal(px, py, 260, 4, 11);
      l += 3.0 * Noise(px, py, 180, 1.6, 23) + 1.5 * Noise(px, py, 40, 0.8, 29);
      l += 0.9 * Lattice(x, y, 31);
      light[static_cast<std::size_t>(y) * W + x] = l;

      // Wear: strongest along the border and in the corners, patchy.
      const double edge = std::min(std::min(px, W - px), std::min(py, H - py));
      const double cx = std::min(px, W - px), cy = std::min(py, H - py);
      const double corner = std::sqrt(cx * cx + cy * cy);
      const double patch = 0.5 + 0.5 * Fractal(px, py, 70, 3, 41);
      double w = std::exp(-edge / 16.0) * 0.9 + std::exp(-corner / 90.0) * 0.8;
      w *= 0.45 + 0.9 * patch;
      wear[static_cast<std::size_t>(y) * W + x] = Clamp01(w);
    }

  // Scratches: thin, mostly light, in loose families of directions.
  for (int s = 0; s < 900; ++s) {
    const bool deep = random.Uniform() < 0.12;
    const double len = deep ? random.Range(60, 420) : random.Range(8, 160);
    const double family = std::floor(random.Uniform() * 3.0);
    const double angle = (family * 57.0 + 12.0 + random.Range(-18, 18)) * kPi / 180.0;
    const double bend = random.Range(-0.12, 0.12) * len;
    const double ax = random.Range(-40, W + 40), ay = random.Range(-40, H + 40);
    const double bx = ax + len * std::cos(angle), by = ay + len * std::sin(angle);
    const double mx = 0.5 * (ax + bx) - bend * std::sin(angle);
    const double my = 0.5 * (ay + by) + bend * std::cos(angle);
    const double width = deep ? random.Range(0.7, 1.4) : random.Range(0.35, 0.8);
    const double amount = (random.Uniform() < 0.85 ? 1.0 : -0.6) *
                          (deep ? random.Range(18, 36) : random.Range(6, 20));
    const int x0 = std::max(0, static_cast<int>(std::min({ax, bx, mx}) - 3));
    const int x1 = std::min(W - 1, static_cast<int>(std::max({ax, bx, mx}) + 3));
    const int y0 = std::max(0, static_cast<int>(std::min({ay, by, my}) - 3));
    const int y1 = std::min(H - 1, static_cast<int>(std::max({ay, by, my}) + 3));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double d = std::min(SegmentDistance(px, py, ax, ay, mx, my),
                                  SegmentDistance(px, py, mx, my, bx, by));
        if (d > width + 1.0)
          continue;
        // Fades out at both ends and breaks up along its length.
        const double t = Clamp01(((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / (len * len));
        const double fade = std::sin(kPi * t);
        const double broken = 0.6 + 0.4 * Noise(t * len, s * 13.0, 9, 9, 53);
        const double cover = Clamp01(width + 0.5 - d);
        light[static_cast<std::size_t>(y) * W + x] += amount * cover * fade * broken;
      }
  }

  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      const double px = x + 0.5, py = y + 0.5;
      // Dark steel with a hint of green; worn places show lighter bare metal.
      double r = 41, g = 44, b = 41;
      const double w = wear[i];
      r += w * 44;
      g += w * 43;
      b += w * 40;
      double l = light[i] * (1.0 + 0.6 * w);
      // A narrow bevel: lit from the top left.
      if (px < 3 || py < 3)
        l += 10;
      if (px > W - 3 || py > H - 3)
        l -= 9;
      rgb[3 * i + 0] = Byte(r + l);
      rgb[3 * i + 1] = Byte(g + l);
      rgb[3 * i + 2] = Byte(b + l * 0.95);
    }
  return WritePng(path, W, H, 3, rgb);
}

// Colour and coverage of the knob at a point (relative to its centre).
struct Sample {
  double r = 0, g = 0, b = 0, a = 0;
};

Sample KnobAt(double x, double y) {
  constexpr double kOuter = 152, kRim = 128, kRidges = 64;
  const double radius = std::sqrt(x * x + y * y);
  const double theta = std::atan2(x, -y); // 0 up, clockwise
  // The knurled edge: each ridge is a little proud of the grooves.
  const double ridge = std::fabs(std::cos(kRidges * theta * 0.5));
  const double edge = kOuter - 2.5 * (1.0 - ridge);
  if (radius > edge)
    return {};
  Sample s;
  s.a = 1;
  // Light from the top left.
  const double lightDir = std::cos(theta + kPi * 0.25);
  if (radius > kRim) {
    const double facet = std::sin(kRidges * theta);
    double v = 30 + 16 * facet * (0.6 + 0.4 * lightDir) + 10 * lightDir;
    // Rounded over at the outer edge.
    v *= 0.75 + 0.25 * Clamp01((edge - radius) / 6.0);
    s.r = s.g = s.b = v;
    s.b += 1;
  } else if (radius > kRim - 3) {
    s.r = s.g = s.b = 6; // the groove between rim and face
  } else {
    // A black face with a soft sheen at the top left and fine turning marks.
    const double hx = x + 40, hy = y + 46;
    const double sheen = std::exp(-(hx * hx + hy * hy) / (2 * 55.0 * 55.0));
    double v = 15 + 15 * sheen + 1.5 * std::sin(radius * 2.1) - 4 * (radius / kRim);
    s.r = v;
    s.g = v;
    s.b = v + 1;
    // The index line, straight up.
    if (std::fabs(x) <= 4.5 && y <= -68 && y >= -116) {
      s.r = 236;
      s.g = 232;
      s.b = 220;
    }
  }
  return s;
}

bool MakeKnob(const std::string& path) {
  constexpr int N = 320, kSub = 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(N) * N * 4);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      Sample sum;
      for (int j = 0; j < kSub; ++j)
        for (int i = 0; i < kSub; ++i) {
          const double px = x + (i + 0.5) / kSub - N * 0.5, py = y + (j + 0.5) / kSub - N * 0.5;
          const Sample s = KnobAt(px, py);
          sum.r += s.r * s.a;
          sum.g += s.g * s.a;
          sum.b += s.b * s.a;
          sum.a += s.a;
        }
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * N + x) * 4];
      if (sum.a <= 0)
        continue; // transparent black outside
      p[0] = Byte(sum.r / sum.a);
      p[1] = Byte(sum.g / sum.a);
      p[2] = Byte(sum.b / sum.a);
      p[3] = Byte(255.0 * sum.a / (kSub * kSub));
    }
  return WritePng(path, N, N, 4, rgba);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kest_art_generator OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  stbi_write_png_compression_level = 9;
  return MakePanel(dir + "/kest-v2-panel.png") && MakeKnob(dir + "/kest-v2-knob.png") ? 0 : 1;
}
