// kest-test-card OUTPUT_DIR: draws a card with every drawing primitive and
// the embedded resources (texts at sizes 14 to 36, arcs, rotated knobs, the
// stretched background) at scales 1.0 and 1.5, and at the smallest editor
// scale 0.65, into test-card-<scale>.png, for looking at.
#include <cstdio>
#include <string>

#include "framework/graphics/png_codec.h"
#include "framework/platform/headless/headless_canvas.h"
#include "framework/platform/resources.h"

using namespace iplug::igraphics;

namespace {

constexpr Color kInk{233, 229, 217, 255}, kAmber{247, 178, 66, 255}, kSage{163, 194, 169, 255},
    kPanel{16, 20, 17, 255}, kRule{69, 76, 65, 255};

// Draws in fixed units of 1120 by 710 whatever scale the canvas was made with. Later shapes cover
// earlier ones, so the background comes first and each panel before its text.
void DrawCard(Canvas& c, const ImageHandle& panel, const ImageHandle& knob) {
  c.DrawImage(panel, {0, 0, 1120, 710});
  c.DrawText("KestFont", 36, kInk, "K E S T", {24, 8, 210, 64});
  c.DrawText("KestFont", 17, kInk, "CLIPPER  +  LIMITER", {390, 14, 730, 58});

  // Texts at every size from 14 to 36.
  c.FillRoundRect(kPanel, {28, 70, 540, 372}, 9);
  c.StrokeRoundRect(kRule, {28, 70, 540, 372}, 9, 1);
  float y = 76;
  for (int size = 14; size <= 36; size += 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%d: Threshold -4.5 dB AVWa", size);
    // Sizes divisible by 4 (16, 20 and so on) are amber and the others ink, so neighbouring rows
    // alternate.
    c.DrawText("KestFont", static_cast<float>(size), size % 4 ? kInk : kAmber, text,
               {36, y, 532, y + size * 1.1f});
    // Rows overlap by 2 units: the size 14 box runs from 76 to 91.4 and the next one starts at
    // 89.4.
    y += size * 1.1f - 2.f;
  }

  // Dials: track, value arc and the rotated knob.
  const float angles[] = {-135.f, -60.f, 0.f, 84.375f, 135.f};
  for (int i = 0; i < 5; ++i) {
    // Four dials to a row: the integer division i / 4 puts the fifth one at (620, 280), below the
    // first.
    const Point centre{620.f + 110.f * static_cast<float>(i % 4),
                       150.f + 130.f * static_cast<float>(i / 4)};
    const float r = i % 2 ? 43.f : 50.f;
    c.StrokeArc(kRule, centre, r, -135, 135, 5);
    // At -135 the value arc would start and end at the same angle, so the first dial shows its
    // track alone.
    if (angles[i] > -135)
      c.StrokeArc(i < 3 ? kAmber : kSage, centre, r, -135, angles[i], 5);
    // The knob's rectangle is centred on the origin, so moving the origin to the dial's centre
    // before rotating turns the knob in place. Without the restore, the next dial would start from
    // this one's shift and angle.
    c.Save();
    c.Translate(centre.x, centre.y);
    c.Rotate(angles[i]);
    c.DrawImage(knob, {4 - r, 4 - r, r - 4, r - 4});
    c.Restore();
  }
  c.DrawText("KestFont", 20, kSage, "-4.5 dB", {720, 310, 880, 340});

  // A path with sharp turns (miters up to the limit, then bevels).
  c.BeginPath();
  c.MoveTo({580, 420});
  // Odd points rise from 468 while even ones sink from 423, so the zigzag flattens until they
  // cross near i = 14, then steepens again. That gives joins from sharp to almost straight in one
  // path.
  for (int i = 1; i <= 24; ++i)
    c.LineTo({580.f + 20.f * i, i % 2 ? 470.f - 2.f * i : 420.f + 1.5f * i});
  c.StrokePath(kAmber, 2.6f);
  c.BeginPath();
  // 720 segments over 500 units make steps of about 0.7 units, so this stroke tests many very
  // short joins; y stays between 520 and 600.
  for (int i = 0; i <= 720; ++i) {
    const float x = 580.f + 500.f * i / 720.f;
    const Point p{x, 560.f + 40.f * std::sin(i * 0.07f) * std::cos(i * 0.011f)};
    if (i == 0)
      c.MoveTo(p);
    else
      c.LineTo(p);
  }
  c.StrokePath(kSage, 1.4f);

  // Clipped strokes, lines, circles, the corner triangle.
  c.SetClip({60, 400, 300, 480});
  // The full circle would reach up to y = 390, 10 units above the clip's top edge.
  c.StrokeArc(kInk, {180, 480}, 90, -90, 90, 3.8f);
  c.SetClip({0, 0, 0, 0});
  c.DrawLine(kRule, {32, 388}, {1088, 388}, 1);
  c.DrawLine(kRule, {560, 389}, {560, 669}, 1);
  c.DrawLine(kRule, {160, 646}, {455, 646}, 3);
  c.FillCircle(kAmber, {307.5f, 646}, 6);
  c.StrokeRoundRect(kAmber, {596, 632, 756, 662}, 3, 1);
  c.DrawText("KestFont", 18, kAmber, "Constant gain", {596, 632, 756, 662});
  c.FillTriangle(Color{0, 0, 0, 255}, {1100, 710}, {1120, 690}, {1120, 710});
  c.FillRoundRect(kPanel, {40, 500, 300, 600}, 5);
  c.DrawText("KestFont", 29, kSage, "-23.0", {40, 500, 300, 600});
}

} // namespace

// Returns 2 for wrong usage and 1 when a resource or a write fails. The images are decoded once
// and shared by the three cards; a failure at one scale ends the run but leaves the cards already
// written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kest-test-card OUTPUT_DIR\n");
    return 2;
  }
  const ImageHandle panel = DecodePng(iplug::platform::FindEmbeddedResource("kest-v2-panel.png"));
  const ImageHandle knob = DecodePng(iplug::platform::FindEmbeddedResource("kest-v2-knob.png"));
  if (!panel || !knob) {
    std::fprintf(stderr, "kest-test-card: the embedded images are missing\n");
    return 1;
  }
  for (const float scale : {0.65f, 1.0f, 1.5f}) {
    iplug::platform::HeadlessCanvas card(1120, 710, scale);
    // Loaded inside the loop because each scale has a new canvas, and before DrawCard, which names
    // the font by this key.
    if (!card.LoadFontResource("KestFont", "Roboto-Regular.ttf")) {
      std::fprintf(stderr, "kest-test-card: the embedded font is missing\n");
      return 1;
    }
    DrawCard(card.Canvas(), panel, knob);
    card.Render();
    char name[64];
    // %g drops trailing zeros, so the names end in 0.65, 1 and 1.5, not 1.0. The leading slash
    // joins the name to OUTPUT_DIR.
    std::snprintf(name, sizeof name, "/test-card-%g.png", scale);
    if (!card.WritePng(argv[1] + std::string(name)))
      return 1;
  }
  return 0;
}
