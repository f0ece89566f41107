// One editor-like frame, drawn by our canvas (record + render) and by cairo
// (image surface, same scene): the background stretched to 1120 x 710, 40
// texts, three paths of 720 points, 20 rounded boxes, 6 arcs and 6 rotated
// knob images, at scales 1.0 and 1.5. Time per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "framework/graphics/canvas.h"
#include "framework/graphics/image.h"
#include "framework/graphics/renderer.h"

using namespace iplug::igraphics;

namespace {

// Two benchmarks draw one shared scene, one through a Canvas whose recorded list a Renderer then
// renders, the other straight into a cairo image surface. The scene and both images come from
// fixed formulas, so each side gets identical input in every run. Images, fonts and the target are
// prepared before the timed loop, and each iteration redraws the whole frame over the last one.
// Geometry stays in 1120 x 710 units; the benchmark argument is a scale in percent, applied as the
// list is rendered or through cairo's matrix.
constexpr const char* kFontPath =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr int kWidth = 1120, kHeight = 710;

// Straight RGBA of the stand-in images: a noisy plate and a round knob.
std::vector<std::uint8_t> PanelPixels() {
  std::vector<std::uint8_t> p(1400 * 934 * 4);
  std::uint32_t s = 12345;
  for (std::size_t i = 0; i < p.size(); i += 4) {
    // Unsigned wrap-around makes this a repeatable generator modulo 2^32. Only the top four bits
    // are used below, so v runs from 40 to 55; the first step gives 87628868, whose top bits are
    // 0, hence v = 40.
    s = s * 1664525u + 1013904223u;
    const std::uint8_t v = static_cast<std::uint8_t>(40 + (s >> 28));
    p[i] = v, p[i + 1] = static_cast<std::uint8_t>(v + 2), p[i + 2] = v, p[i + 3] = 255;
  }
  return p;
}

std::vector<std::uint8_t> KnobPixels() {
  std::vector<std::uint8_t> p(320 * 320 * 4, 0);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) {
      // Measured from pixel centres, so the disc is symmetric about 160: x = 0 gives -159.5 and x
      // = 319 gives 159.5.
      const double dx = x + 0.5 - 160, dy = y + 0.5 - 160;
      // Coverage falls from 1 to 0 over the last pixel of radius, which gives a smooth edge:
      // distance 151 gives 1, 151.5 gives 0.5, 152 gives 0.
      const double a = std::clamp(152.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      std::uint8_t* q = &p[(y * 320 + x) * 4];
      // The light pointer is 8 pixels wide and 48 high. It lies above the centre, as y grows
      // downwards, so an unrotated knob points up, matching angle 0 of the dials.
      const std::uint8_t v = std::fabs(dx) < 4.5 && dy < -68 && dy > -116 ? 235 : 20;
      q[0] = q[1] = q[2] = v;
      q[3] = static_cast<std::uint8_t>(a * 255 + 0.5);
    }
  return p;
}

struct Scene {
  struct Text {
    float size;
    const char* s;
    float l, t, r, b;
  };
  std::vector<Text> mTexts;
  std::vector<std::vector<Point>> mPaths;
  std::vector<Rect> mBoxes;
  struct Dial {
    Point c;
    float r, angle;
  };
  std::vector<Dial> mDials;

  Scene() {
    static const char* kWords[] = {"SIGNAL LEVELS", "dBFS",       "-24",       "-48",
                                   "Input",         "Post-clip",  "Output",    "-6 s",
                                   "Now",           "INPUT PEAK", "-3.2 dBFS", "6 s history",
                                   "In Gain",       "Knee",       "0.0 dB",    "Threshold",
                                   "-4.5 dB",       "Release",    "15.0 dB/s", "Levels"};
    // Eight columns by five rows, each word used twice. The last text starts at x = 975, y = 560,
    // so its box ends at 1105 x 590, inside the frame.
    for (int i = 0; i < 40; ++i) {
      const float x = 30.f + (i % 8) * 135.f, y = 80.f + (i / 8) * 120.f;
      mTexts.push_back({14.f + (i % 12) * 2.f, kWords[i % 20], x, y, x + 130.f, y + 30.f});
    }
    for (int k = 0; k < 3; ++k) {
      std::vector<Point> path;
      // x runs from 89 at j = 0 to 889 at j = 719, the width of the clip both benchmarks set. y
      // stays within 70 of 216, so the clip cuts no peaks.
      for (int j = 0; j < 720; ++j)
        path.push_back({889.f - (719 - j) * (800.f / 719.f),
                        216.f + 60.f * std::sin(j * 0.05f + k) * std::cos(j * 0.013f) +
                            10.f * std::sin(j * 0.9f)});
      mPaths.push_back(path);
    }
    for (int i = 0; i < 20; ++i) {
      const float x = 30.f + (i % 10) * 106.f, y = 400.f + (i / 10) * 260.f;
      mBoxes.push_back({x, y, x + 94.f, y + 27.f});
    }
    // Two groups of three, the first of each group larger. Angles climb from -135 to 90 in steps
    // of 45, so the first dial's arc has no sweep.
    for (int i = 0; i < 6; ++i)
      mDials.push_back({{131.f + (i % 3) * 165.f + (i / 3) * 548.f, 534.f},
                        i % 3 ? 43.f : 63.f,
                        -135.f + 45.f * i});
  }
};

// Built on the first call and shared afterwards. Both benchmarks call it before their loop, which
// keeps the construction out of the timing.
const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// All four are opaque; SetColor passes no alpha to cairo, so a translucent colour would make the
// two frames differ.
constexpr Color kInk{233, 229, 217, 255}, kAmber{247, 178, 66, 255}, kPanel{16, 20, 17, 255},
    kRule{69, 76, 65, 255};

void BM_KestCanvasFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  const auto panelPx = PanelPixels(), knobPx = KnobPixels();
  const ImageHandle panel = Image::FromStraightRgba(1400, 934, panelPx.data());
  const ImageHandle knob = Image::FromStraightRgba(320, 320, knobPx.data());
  std::ifstream in(kFontPath, std::ios::binary);
  // A file that cannot be opened yields an empty vector rather than an exception; the LoadFont
  // result below decides whether the benchmark runs.
  const std::vector<std::uint8_t> ttf((std::istreambuf_iterator<char>(in)), {});
  Renderer renderer;
  if (!renderer.LoadFont("KestFont", ttf)) {
    state.SkipWithError("Roboto-Regular.ttf not found");
    return;
  }
  Pixmap pixmap(static_cast<int>(std::lround(kWidth * scale)),
                static_cast<int>(std::lround(kHeight * scale)));
  Canvas c;
  const Scene& s = TheScene();
  for (auto _ : state) {
    c.Clear();
    c.DrawImage(panel, {0, 0, kWidth, kHeight});
    for (const Rect& b : s.mBoxes) {
      c.FillRoundRect(kPanel, b, 3);
      c.StrokeRoundRect(kRule, b, 3, 1);
    }
    c.SetClip({89, 130, 889, 303});
    const float widths[] = {3.8f, 2.6f, 1.4f};
    for (int k = 0; k < 3; ++k) {
      c.BeginPath();
      c.MoveTo(s.mPaths[k][0]);
      for (std::size_t j = 1; j < s.mPaths[k].size(); ++j)
        c.LineTo(s.mPaths[k][j]);
      c.StrokePath(k ? kAmber : kInk, widths[k]);
    }
    // The dials and many of the texts lie outside the plot rectangle. The cairo side restores its
    // unclipped state at this same point.
    c.SetClip({0, 0, 0, 0});
    for (const auto& d : s.mDials) {
      c.StrokeArc(kAmber, d.c, d.r, -135, d.angle, 5);
      // Translating before rotating turns the knob about the dial's centre, and its rectangle is
      // centred on the origin: r = 63 gives -59 to 59. Restore keeps one dial's transform from
      // reaching the next.
      c.Save();
      c.Translate(d.c.x, d.c.y);
      c.Rotate(d.angle);
      c.DrawImage(knob, {4 - d.r, 4 - d.r, d.r - 4, d.r - 4});
      c.Restore();
    }
    for (const auto& t : s.mTexts)
      c.DrawText("KestFont", t.size, kInk, t.s, {t.l, t.t, t.r, t.b});
    renderer.Render(c.List(), pixmap, scale);
    benchmark::DoNotOptimize(pixmap.Data());
    benchmark::ClobberMemory();
  }
}

// Converts straight RGBA to cairo's premultiplied ARGB32, one native-endian 32-bit word per pixel.
// The caller owns the returned surface and must destroy it.
cairo_surface_t* CairoImage(int w, int h, const std::vector<std::uint8_t>& rgba) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo chooses the row length, so rows are addressed by stride, not by w * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgba[(y * w + x) * 4];
      const std::uint32_t a = p[3];
      // Premultiplies with rounding to nearest: v = 235 at a = 128 gives 30207 / 255 = 118.
      const auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      const std::uint32_t word = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
      std::memcpy(data + y * stride + x * 4, &word, 4);
    }
  // Tells cairo that the pixels were changed behind its back; the flush above is its counterpart
  // before direct access.
  cairo_surface_mark_dirty(surface);
  return surface;
}

void SetColor(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void RoundRect(cairo_t* cr, const Rect& r, double radius) {
  const double deg = std::numbers::pi / 180.0;
  // Without a new sub-path, cairo would join the first arc to any current point. The arcs run
  // clockwise from the top right corner, and cairo adds the straight edges between them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.r - radius, r.t + radius, radius, -90 * deg, 0);
  cairo_arc(cr, r.r - radius, r.b - radius, radius, 0, 90 * deg);
  cairo_arc(cr, r.l + radius, r.b - radius, radius, 90 * deg, 180 * deg);
  cairo_arc(cr, r.l + radius, r.t + radius, radius, 180 * deg, 270 * deg);
  cairo_close_path(cr);
}

void DrawImageCairo(cairo_t* cr, cairo_surface_t* img, int iw, int ih, const Rect& r) {
  cairo_save(cr);
  cairo_translate(cr, r.l, r.t);
  cairo_scale(cr, r.W() / iw, r.H() / ih);
  // The source is set after the scaling because cairo fixes a pattern to the matrix in force at
  // that moment. The filter belongs to that pattern, so it has to follow.
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_rectangle(cr, 0, 0, iw, ih);
  cairo_fill(cr);
  cairo_restore(cr);
}

void BM_CairoFrame(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 100.0;
  cairo_surface_t* panel = CairoImage(1400, 934, PanelPixels());
  cairo_surface_t* knob = CairoImage(320, 320, KnobPixels());
  cairo_surface_t* target =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(kWidth * scale)),
                                 static_cast<int>(std::lround(kHeight * scale)));
  cairo_t* cr = cairo_create(target);
  cairo_select_font_face(cr, "Roboto", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  const Scene& s = TheScene();
  const double deg = std::numbers::pi / 180.0;
  for (auto _ : state) {
    // The context outlives the iteration, so without this reset the scale would compound: 1.5,
    // then 2.25.
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    DrawImageCairo(cr, panel, 1400, 934, {0, 0, kWidth, kHeight});
    for (const Rect& b : s.mBoxes) {
      RoundRect(cr, b, 3);
      SetColor(cr, kPanel);
      // Keeps the path for the outline; the stroke below then consumes it.
      cairo_fill_preserve(cr);
      SetColor(cr, kRule);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    // A cairo clip can only shrink, so the saved state is what lifts it again after the curves.
    cairo_save(cr);
    cairo_rectangle(cr, 89, 130, 800, 173);
    cairo_clip(cr);
    const double widths[] = {3.8, 2.6, 1.4};
    for (int k = 0; k < 3; ++k) {
      cairo_move_to(cr, s.mPaths[k][0].x, s.mPaths[k][0].y);
      for (std::size_t j = 1; j < s.mPaths[k].size(); ++j)
        cairo_line_to(cr, s.mPaths[k][j].x, s.mPaths[k][j].y);
      SetColor(cr, k ? kAmber : kInk);
      cairo_set_line_width(cr, widths[k]);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    for (const auto& d : s.mDials) {
      // 0 degrees up and clockwise: cairo's angles start at +x.
      cairo_new_sub_path(cr);
      cairo_arc(cr, d.c.x, d.c.y, d.r, (-135 - 90) * deg, (d.angle - 90) * deg);
      SetColor(cr, kAmber);
      cairo_set_line_width(cr, 5);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, d.c.x, d.c.y);
      cairo_rotate(cr, d.angle * deg);
      DrawImageCairo(cr, knob, 320, 320, {4 - d.r, 4 - d.r, d.r - 4, d.r - 4});
      cairo_restore(cr);
    }
    SetColor(cr, kInk);
    for (const auto& t : s.mTexts) {
      cairo_set_font_size(cr, t.size);
      cairo_text_extents_t e;
      cairo_text_extents(cr, t.s, &e);
      // Centres the text by its advance width and puts the baseline 0.35 of the size below the
      // box's middle, 4.9 units for size 14.
      cairo_move_to(cr, 0.5 * (t.l + t.r) - 0.5 * e.x_advance, 0.5 * (t.t + t.b) + 0.35 * t.size);
      cairo_show_text(cr, t.s);
    }
    // Finishes any pending drawing, so that its cost falls inside the timed iteration.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  cairo_surface_destroy(knob);
  cairo_surface_destroy(panel);
}

} // namespace

BENCHMARK(BM_KestCanvasFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
