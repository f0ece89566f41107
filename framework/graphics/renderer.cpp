#include "framework/graphics/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "framework/graphics/compositing.h"
#include "framework/graphics/shapes.h"

namespace iplug::igraphics {

namespace {

class SolidSink final : public CoverageSink {
public:
  SolidSink(Pixmap& target, Color c) : mTarget(target), mWord(PremultipliedWord(c)) {
    std::fill(std::begin(mWords), std::end(mWords), mWord);
  }

  void Row(int y, int x, int count, const std::uint8_t* coverage) override {
    std::uint8_t* d = mTarget.Row(y) + 4 * x;
    const bool opaque = (mWord >> 24) == 255;
    int i = 0;
    for (; i + 4 <= count; i += 4, d += 16) {
      std::uint32_t c4;
      std::memcpy(&c4, coverage + i, 4);
      if (c4 == 0)
        continue;
      if (c4 == 0xFFFFFFFFu && opaque)
        std::memcpy(d, mWords, 16);
      else
        BlendPixels4(d, mWord, c4);
    }
    for (; i < count; ++i, d += 4)
      CoverPixel(d, mWord, coverage[i]);
  }

  void Span(int y, int x, int count, std::uint8_t coverage) override {
    const std::uint32_t c8 = coverage;
    if (c8 == 0)
      return;
    std::uint8_t* d = mTarget.Row(y) + 4 * x;
    if (c8 == 255 && (mWord >> 24) == 255) {
      // Opaque inside: copies of the colour, a row of words at a time.
      for (int i = 0; i < count; i += kWords) {
        const int n = std::min(kWords, count - i);
        std::memcpy(d + 4 * i, mWords, 4 * static_cast<std::size_t>(n));
      }
      return;
    }
    for (int i = 0; i < count; ++i, d += 4)
      BlendPixel(d, mWord, c8);
  }

private:
  static constexpr int kWords = 64;
  Pixmap& mTarget;
  std::uint32_t mWord;
  std::uint32_t mWords[kWords];
};

// Samples the image bilinearly at each covered pixel's centre, mapped back
// through the inverse of the image's placement; texels beyond the border
// repeat the border. Without rotation the horizontal sample positions are
// the same on every row (a table) and each row first blends its two source
// rows into one.
class ImageSink final : public CoverageSink {
public:
  ImageSink(Pixmap& target, const ImageLevel& image, bool opaque, const Transform& deviceToImage,
            std::vector<std::int32_t>& columns, std::vector<std::uint32_t>& blended)
      : mTarget(target), mImage(image), mOpaque(opaque), mMap(deviceToImage), mColumns(columns),
        mBlended(blended) {
    mAxisAligned = mMap.b == 0 && mMap.c == 0;
    if (!mAxisAligned)
      return;
    // Per device column: left texel index and weight of the right one (0..255).
    const int w = target.Width();
    mColumns.resize(static_cast<std::size_t>(w) * 2);
    for (int x = 0; x < w; ++x) {
      const double u = mMap.a * (x + 0.5) + mMap.e - 0.5;
      const double fu = std::floor(u);
      mColumns[2 * x] = static_cast<std::int32_t>(std::clamp(fu, -2.0, image.mWidth + 1.0));
      mColumns[2 * x + 1] = static_cast<std::int32_t>((u - fu) * 256.0);
    }
    mBlended.resize(static_cast<std::size_t>(image.mWidth) + 2);
  }

  void Row(int y, int x, int count, const std::uint8_t* coverage) override {
    const auto c8 = [coverage](int i) { return static_cast<std::uint32_t>(coverage[i]); };
    if (mAxisAligned)
      AlignedRow(y, x, count, c8);
    else
      GeneralRow(y, x, count, c8);
  }

  // Samples of this same placement stored earlier (device pixels, rows
  // [top, bottom), columns [left, right)); fully covered pixels inside are
  // copied from it.
  void UseSamples(const Pixmap* samples, int left, int top, int right, int bottom) {
    mSamples = samples;
    mSl = left, mSt = top, mSr = right, mSb = bottom;
  }

  void Span(int y, int x, int count, std::uint8_t coverage) override {
    const std::uint32_t byte = coverage;
    if (byte == 0)
      return;
    const auto c8 = [byte](int) { return byte; };
    if (mSamples && byte == 255 && mOpaque && y >= mSt && y < mSb) {
      const int a = std::clamp(x, mSl, mSr), b = std::clamp(x + count, mSl, mSr);
      if (b > a) {
        if (a > x)
          AlignedRow(y, x, a - x, c8);
        std::memcpy(mTarget.Row(y) + 4 * a, mSamples->Row(y) + 4 * a,
                    4 * static_cast<std::size_t>(b - a));
        if (x + count > b)
          AlignedRow(y, b, x + count - b, c8);
        return;
      }
    }
    if (mAxisAligned)
      AlignedRow(y, x, count, c8);
    else
      GeneralRow(y, x, count, c8);
  }

private:
  static std::uint32_t Clamp(std::int64_t i, int n) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, n - 1));
  }

  // coverageAt(i): the coverage byte of pixel x + i.
  template <typename Coverage> void AlignedRow(int y, int x, int count, Coverage coverageAt) {
    const int w = mImage.mWidth, h = mImage.mHeight;
    const double v = mMap.d * (y + 0.5) + mMap.f - 0.5;
    const double fv = std::floor(v);
    const auto iv = static_cast<std::int64_t>(std::clamp(fv, -2.0, h + 1.0));
    const auto fy = static_cast<std::uint32_t>((v - fv) * 256.0);
    const std::uint32_t* r0 = mImage.Row(static_cast<int>(Clamp(iv, h)));
    const std::uint32_t* r1 = mImage.Row(static_cast<int>(Clamp(iv + 1, h)));
    // The texel columns this span reads, in either direction.
    std::int32_t lo = mColumns[2 * x], hi = mColumns[2 * (x + count - 1)];
    if (lo > hi)
      std::swap(lo, hi);
    lo = static_cast<std::int32_t>(Clamp(lo, w));
    hi = static_cast<std::int32_t>(Clamp(hi + 1, w));
    const std::uint32_t* row = r0;
    if (fy != 0 && r0 != r1) {
      for (std::int32_t i = lo; i <= hi; ++i)
        mBlended[i] = MixWords(r0[i], r1[i], fy);
      row = mBlended.data();
    }
    std::uint8_t* d = mTarget.Row(y) + 4 * x;
    const std::int32_t* col = mColumns.data() + 2 * x;
    const bool opaque = mOpaque;
    for (int i = 0; i < count; ++i, d += 4, col += 2) {
      const std::uint32_t c8 = coverageAt(i);
      if (c8 == 0)
        continue;
      const std::int32_t u = col[0];
      std::uint32_t texel;
      if (u >= 0 && u + 1 < w)
        texel = MixWords(row[u], row[u + 1], static_cast<std::uint32_t>(col[1]));
      else
        texel =
            MixWords(row[Clamp(u, w)], row[Clamp(u + 1, w)], static_cast<std::uint32_t>(col[1]));
      if (c8 == 255 && opaque)
        StorePixel(d, texel);
      else
        CoverPixel(d, texel, c8);
    }
  }

  template <typename Coverage> void GeneralRow(int y, int x, int count, Coverage coverageAt) {
    constexpr double kOne = 65536.0;
    // Texel centres lie at i + 0.5.
    std::int64_t u = std::llround((mMap.a * (x + 0.5) + mMap.c * (y + 0.5) + mMap.e - 0.5) * kOne);
    std::int64_t v = std::llround((mMap.b * (x + 0.5) + mMap.d * (y + 0.5) + mMap.f - 0.5) * kOne);
    const std::int64_t du = std::llround(mMap.a * kOne), dv = std::llround(mMap.b * kOne);
    const int w = mImage.mWidth, h = mImage.mHeight;
    std::uint8_t* d = mTarget.Row(y) + 4 * x;
    for (int i = 0; i < count; ++i, d += 4, u += du, v += dv) {
      const std::uint32_t c8 = coverageAt(i);
      if (c8 == 0)
        continue;
      const std::int64_t ix = u >> 16, iy = v >> 16;
      const auto fx = static_cast<std::uint32_t>((u >> 8) & 255);
      const auto fy = static_cast<std::uint32_t>((v >> 8) & 255);
      const std::uint32_t* r0 = mImage.Row(static_cast<int>(Clamp(iy, h)));
      const std::uint32_t* r1 = mImage.Row(static_cast<int>(Clamp(iy + 1, h)));
      const std::uint32_t x0 = Clamp(ix, w), x1 = Clamp(ix + 1, w);
      const std::uint32_t top = MixWords(r0[x0], r0[x1], fx);
      const std::uint32_t bottom = MixWords(r1[x0], r1[x1], fx);
      CoverPixel(d, MixWords(top, bottom, fy), c8);
    }
  }

  Pixmap& mTarget;
  const ImageLevel& mImage;
  bool mOpaque;
  Transform mMap;
  std::vector<std::int32_t>& mColumns;
  std::vector<std::uint32_t>& mBlended;
  bool mAxisAligned = false;
  const Pixmap* mSamples = nullptr;
  int mSl = 0, mSt = 0, mSr = 0, mSb = 0;
};

ClipBox DeviceClip(const DrawCommand& cmd, const ClipBox& outer, float scale) {
  ClipBox box = outer;
  if (cmd.clipped)
    box = box.Intersect(
        {cmd.clip.l * scale, cmd.clip.t * scale, cmd.clip.r * scale, cmd.clip.b * scale});
  return box;
}

} // namespace

bool Renderer::LoadFont(std::string_view key, std::span<const std::uint8_t> ttf) {
  std::unique_ptr<Font> font = Font::FromBytes(ttf);
  if (!font)
    return false;
  mFonts[std::string(key)] = std::move(font);
  return true;
}

Font* Renderer::FindFont(std::string_view key) {
  const auto it = mFonts.find(key);
  return it == mFonts.end() ? nullptr : it->second.get();
}

void Renderer::FillSolid(const ClipBox& clip, Pixmap& target, Color c) {
  SolidSink sink(target, c);
  mRasterizer.Fill(mPath, clip, sink);
}

void Renderer::StrokePolylines(const DisplayList& list, const DrawCommand& cmd,
                               const Transform& device, const ClipBox& clip) {
  // Only the pieces of a polyline near the clip are stroked: a long curve
  // redrawn in a strip a few pixels wide would otherwise be stroked and
  // scan-converted whole. A segment is left out when its stroke and the joins
  // at its ends (within half the width times the miter limit of it) stay
  // clear of the clip and its neighbouring pixels; a stroke is the union of
  // its segments' and joins' areas, so what remains covers the same pixels
  // inside the clip. The clip's box in the command's units, two device
  // pixels wider each side for antialiased edges.
  const Transform toUser = device.Inverted();
  const Point corners[4] = {
      toUser.Apply({clip.l - 2.f, clip.t - 2.f}), toUser.Apply({clip.r + 2.f, clip.t - 2.f}),
      toUser.Apply({clip.l - 2.f, clip.b + 2.f}), toUser.Apply({clip.r + 2.f, clip.b + 2.f})};
  const float reach = 0.5f * cmd.width * std::max(Stroker::kDefaultMiterLimit, 1.f);
  Rect near{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& c : corners) {
    near.l = std::min(near.l, c.x);
    near.t = std::min(near.t, c.y);
    near.r = std::max(near.r, c.x);
    near.b = std::max(near.b, c.y);
  }
  near = {near.l - reach, near.t - reach, near.r + reach, near.b + reach};
  const bool cull = device.Det() != 0 && std::isfinite(near.l) && std::isfinite(near.t) &&
                    std::isfinite(near.r) && std::isfinite(near.b);
  const auto segmentNear = [&](Point a, Point b) {
    return std::max(a.x, b.x) >= near.l && std::min(a.x, b.x) <= near.r &&
           std::max(a.y, b.y) >= near.t && std::min(a.y, b.y) <= near.b;
  };

  const auto vertices = list.Path(cmd);
  std::size_t i = 0;
  while (i < vertices.size()) {
    // One subpath, without the points the stroker would skip (they must not
    // break it into pieces here).
    mPolyline.clear();
    do {
      const Point p = vertices[i].p;
      if (std::isfinite(p.x) && std::isfinite(p.y))
        mPolyline.push_back(p);
      ++i;
    } while (i < vertices.size() && !vertices[i].move);
    if (!cull) {
      mStroker.Stroke(mPolyline, cmd.width, mPath);
      continue;
    }
    // Runs of consecutive segments near the clip, each stroked on its own.
    const std::size_t n = mPolyline.size();
    std::size_t start = 0;
    while (start + 1 < n) {
      while (start + 1 < n && !segmentNear(mPolyline[start], mPolyline[start + 1]))
        ++start;
      std::size_t end = start;
      while (end + 1 < n && segmentNear(mPolyline[end], mPolyline[end + 1]))
        ++end;
      if (end > start)
        mStroker.Stroke(std::span<const Point>(mPolyline).subspan(start, end - start + 1),
                        cmd.width, mPath);
      start = end;
    }
  }
}

void Renderer::Render(const DisplayList& list, Pixmap& target, float scale) {
  Render(list, target, scale,
         {0.f, 0.f, static_cast<float>(target.Width()), static_cast<float>(target.Height())}, 0,
         list.Size());
}

void Renderer::Render(const DisplayList& list, Pixmap& target, float scale, const ClipBox& outer,
                      std::size_t first, std::size_t last) {
  if (!(scale > 0) || target.Width() <= 0 || target.Height() <= 0)
    return;
  const ClipBox bounds = outer.Intersect(
      {0.f, 0.f, static_cast<float>(target.Width()), static_cast<float>(target.Height())});
  if (bounds.Empty())
    return;
  const Transform toDevice = Transform::Scale(scale);
  last = std::min(last, list.Size());
  for (std::size_t i = first; i < last; ++i) {
    const DrawCommand& cmd = list.Commands()[i];
    const ClipBox clip = DeviceClip(cmd, bounds, scale);
    if (clip.Empty())
      continue;
    const Transform device = cmd.transform.Then(toDevice);
    const double ppu = device.ScaleFactor();
    mPath.Clear();
    switch (cmd.op) {
    case DrawOp::FillRoundRect:
      AppendRoundRect(mPath, cmd.box, cmd.radius, ppu);
      break;
    case DrawOp::StrokeRoundRect: {
      if (!(cmd.width > 0))
        break;
      // The band between the outline offset outwards and inwards by half the
      // width; sharp corners stay sharp outside.
      const float hw = 0.5f * cmd.width;
      const float radius = std::max(cmd.radius, 0.f);
      const Rect outer{cmd.box.l - hw, cmd.box.t - hw, cmd.box.r + hw, cmd.box.b + hw};
      const Rect inner{cmd.box.l + hw, cmd.box.t + hw, cmd.box.r - hw, cmd.box.b - hw};
      AppendRoundRect(mPath, outer, radius > 0 ? radius + hw : 0.f, ppu);
      if (inner.HasArea())
        AppendRoundRect(mPath, inner, std::max(radius - hw, 0.f), ppu, true);
      break;
    }
    case DrawOp::Line: {
      const Point pts[2] = {cmd.points[0], cmd.points[1]};
      mStroker.Stroke(pts, cmd.width, mPath);
      break;
    }
    case DrawOp::StrokePath:
      StrokePolylines(list, cmd, device, clip);
      break;
    case DrawOp::StrokeArc: {
      const float hw = 0.5f * cmd.width;
      if (hw > 0)
        AppendArcBand(mPath, cmd.points[0], cmd.radius - hw, cmd.radius + hw, cmd.angle0,
                      cmd.angle1, ppu);
      break;
    }
    case DrawOp::FillCircle:
      AppendCircle(mPath, cmd.points[0], cmd.radius, ppu);
      break;
    case DrawOp::FillTriangle:
      AppendTriangle(mPath, cmd.points[0], cmd.points[1], cmd.points[2]);
      break;
    case DrawOp::Image:
      DrawImage(cmd, device, clip, target);
      continue;
    case DrawOp::Text:
      DrawText(cmd, device, clip, target);
      continue;
    case DrawOp::Pixels:
      CopyPixels(cmd, clip, scale, target);
      continue;
    }
    if (mPath.Empty())
      continue;
    mPath.Transform(device);
    FillSolid(clip, target, cmd.color);
  }
}

void Renderer::DrawImage(const DrawCommand& cmd, const Transform& device, const ClipBox& clip,
                         Pixmap& target) {
  if (!cmd.image || !cmd.box.HasArea())
    return;
  const Image& image = *cmd.image;
  AppendRect(mPath, cmd.box);
  mPath.Transform(device);
  const Transform toDevice = device.Inverted();
  // Filter from the halved copy on which a device pixel spans one to two
  // texels: bilinear alone would skip texels when drawing much smaller.
  int level = 0;
  {
    const double ux = image.Width() / static_cast<double>(cmd.box.W());
    const double uy = image.Height() / static_cast<double>(cmd.box.H());
    const double fx = std::hypot(toDevice.a * ux, toDevice.b * uy);
    const double fy = std::hypot(toDevice.c * ux, toDevice.d * uy);
    const double footprint = std::max(fx, fy);
    while (footprint >= 2.0 * (1 << level) && level + 1 < image.LevelCount())
      ++level;
  }
  const ImageLevel& texels = image.Level(level);
  const double sx = texels.mWidth / static_cast<double>(cmd.box.W());
  const double sy = texels.mHeight / static_cast<double>(cmd.box.H());
  const Transform userToImage{sx, 0, 0, sy, -cmd.box.l * sx, -cmd.box.t * sy};
  const Transform map = toDevice.Then(userToImage);
  ImageSink sink(target, texels, image.Opaque(), map, mImageColumns, mImageRow);

  // An unrotated opaque image placed twice in a row in the same way (the
  // editor's background, under every redrawn area) keeps its filtered
  // samples at device resolution: the inside of later draws is a copy. The
  // samples are the very texels the filter gives, so the pixels are equal.
  if (map.IsAxisAligned() && image.Opaque()) {
    ImageSamples& c = mImageSamples;
    const bool same = c.image == cmd.image && c.level == level && c.map == map &&
                      c.width == target.Width() && c.height == target.Height();
    if (!same) {
      c = ImageSamples{};
      c.image = cmd.image;
      c.level = level;
      c.map = map;
      c.width = target.Width();
      c.height = target.Height();
    } else if (!c.built) {
      // The whole pixels inside the image's device rectangle.
      const Point a = device.Apply({cmd.box.l, cmd.box.t}),
                  b = device.Apply({cmd.box.r, cmd.box.b});
      c.left = std::clamp(static_cast<int>(std::ceil(std::min(a.x, b.x))), 0, c.width);
      c.right = std::clamp(static_cast<int>(std::floor(std::max(a.x, b.x))), c.left, c.width);
      c.top = std::clamp(static_cast<int>(std::ceil(std::min(a.y, b.y))), 0, c.height);
      c.bottom = std::clamp(static_cast<int>(std::floor(std::max(a.y, b.y))), c.top, c.height);
      c.pixels.Resize(c.width, c.height);
      ImageSink fill(c.pixels, texels, true, map, mImageColumns, mImageRow);
      for (int y = c.top; y < c.bottom && c.right > c.left; ++y)
        fill.Span(y, c.left, c.right - c.left, 255);
      c.built = true;
    }
    if (c.built)
      sink.UseSamples(&c.pixels, c.left, c.top, c.right, c.bottom);
  }
  mRasterizer.Fill(mPath, clip, sink);
}

void Renderer::CopyPixels(const DrawCommand& cmd, const ClipBox& clip, float scale,
                          Pixmap& target) {
  if (!cmd.pixels || cmd.size != scale)
    return;
  const KeptPixels& from = *cmd.pixels;
  const auto left = static_cast<int>(cmd.box.l), top = static_cast<int>(cmd.box.t);
  // The pixels whose centres lie inside the clip (which lies inside the
  // target).
  const int x0 = std::max(left, static_cast<int>(std::ceil(clip.l - 0.5f)));
  const int x1 = std::min(left + from.Width(), static_cast<int>(std::ceil(clip.r - 0.5f)));
  const int y0 = std::max(top, static_cast<int>(std::ceil(clip.t - 0.5f)));
  const int y1 = std::min(top + from.Height(), static_cast<int>(std::ceil(clip.b - 0.5f)));
  if (x1 <= x0)
    return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(target.Row(y) + 4 * x0, from.Row(y - top) + 4 * (x0 - left),
                4 * static_cast<std::size_t>(x1 - x0));
}

void Renderer::DrawText(const DrawCommand& cmd, const Transform& device, const ClipBox& clip,
                        Pixmap& target) {
  Font* font = FindFont(cmd.font);
  if (!font || cmd.text.empty())
    return;
  const float pixelSize = static_cast<float>(cmd.size * device.ScaleFactor());
  if (!(pixelSize > 0.5f) || pixelSize > 2000.f)
    return;
  const float width = font->Layout(cmd.text, pixelSize, mGlyphs);
  const Point centre = device.Apply({cmd.box.MW(), cmd.box.MH()});
  // The middle between ascender and descender goes to the box's middle;
  // the baseline sits on a whole pixel so that stems stay crisp.
  const float baseline =
      std::round(centre.y + 0.5f * (font->Ascent(pixelSize) + font->Descent(pixelSize)));
  const float startX = centre.x - 0.5f * width;
  const std::uint32_t word = PremultipliedWord(cmd.color);
  const int clipL = static_cast<int>(std::floor(clip.l)),
            clipR = static_cast<int>(std::ceil(clip.r));
  const int clipT = static_cast<int>(std::floor(clip.t)),
            clipB = static_cast<int>(std::ceil(clip.b));
  const int by = static_cast<int>(baseline);
  for (const PlacedGlyph& g : mGlyphs) {
    const float x = startX + g.x;
    int ix = static_cast<int>(std::floor(x));
    int sub =
        static_cast<int>(RoundNonNegative((x - static_cast<float>(ix)) * Font::kSubpixelSteps));
    if (sub == Font::kSubpixelSteps) {
      sub = 0;
      ++ix;
    }
    const GlyphMask& mask = font->Mask(g.glyph, pixelSize, sub);
    if (mask.width == 0)
      continue;
    const int left = ix + mask.left, top = by + mask.top;
    const int x0 = std::max(left, clipL), x1 = std::min(left + mask.width, clipR);
    const int y0 = std::max(top, clipT), y1 = std::min(top + mask.height, clipB);
    for (int y = y0; y < y1; ++y) {
      const float rowFactor = clip.RowFactor(y);
      const std::uint8_t* m = mask.coverage.data() + static_cast<std::size_t>(y - top) * mask.width;
      std::uint8_t* d = target.Row(y) + 4 * x0;
      // The clip may cover the first and last pixels, or the row, in part;
      // the pixels between go four at a time where the row is whole.
      const bool wholeRow = rowFactor >= 1.f;
      for (int px = x0; px < x1;) {
        if (wholeRow && px > x0 && px + 4 < x1) {
          std::uint32_t c4;
          std::memcpy(&c4, m + (px - left), 4);
          if (c4 != 0)
            BlendPixels4(d, word, c4);
          px += 4;
          d += 16;
          continue;
        }
        std::uint32_t c8 = m[px - left];
        if (c8 != 0) {
          if (px == x0 || px == x1 - 1 || !wholeRow)
            c8 = CoverageByte(static_cast<float>(c8) / 255.f * rowFactor * clip.ColumnFactor(px));
          CoverPixel(d, word, c8);
        }
        ++px;
        d += 4;
      }
    }
  }
}

} // namespace iplug::igraphics
