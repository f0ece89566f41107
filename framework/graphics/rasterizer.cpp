#include "framework/graphics/rasterizer.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace iplug::igraphics {

bool Rasterizer::FillRectangle(const Path& path, const ClipBox& clip, CoverageSink& sink) {
  if (path.ContourCount() != 1)
    return false;
  const auto p = path.Contour(0);
  if (p.size() != 4)
    return false;
  for (const Point& q : p)
    if (!std::isfinite(q.x) || !std::isfinite(q.y))
      return true; // bad geometry draws nothing
  const bool horizontalFirst =
      p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool verticalFirst =
      p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!horizontalFirst && !verticalFirst)
    return false;
  const ClipBox box = clip.Intersect({std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y),
                                      std::max(p[0].x, p[2].x), std::max(p[0].y, p[2].y)});
  if (!(box.r > box.l && box.b > box.t))
    return true; // also NaN: nothing
  const int x0 = static_cast<int>(std::floor(box.l)), x1 = static_cast<int>(std::ceil(box.r));
  const int y0 = static_cast<int>(std::floor(box.t)), y1 = static_cast<int>(std::ceil(box.b));
  const int w = x1 - x0;
  if (mCoverage.size() < static_cast<std::size_t>(w) + 2)
    mCoverage.resize(static_cast<std::size_t>(w) + 2);
  const float first = box.ColumnFactor(x0), last = box.ColumnFactor(x1 - 1);
  for (int y = y0; y < y1; ++y) {
    const float f = box.RowFactor(y);
    if (w <= 2) {
      mCoverage[0] = CoverageByte(first * f);
      mCoverage[w - 1] = CoverageByte(last * f);
      if (w == 1)
        mCoverage[0] = CoverageByte(first * f);
      sink.Row(y, x0, w, mCoverage.data());
      continue;
    }
    if (first >= 1.f && last >= 1.f) {
      // Whole end columns: the row is one span.
      sink.Span(y, x0, w, CoverageByte(f));
      continue;
    }
    // The partly covered end columns, and the inside as one span.
    mCoverage[0] = CoverageByte(first * f);
    sink.Row(y, x0, 1, mCoverage.data());
    sink.Span(y, x0 + 1, w - 2, CoverageByte(f));
    mCoverage[0] = CoverageByte(last * f);
    sink.Row(y, x1 - 1, 1, mCoverage.data());
  }
  return true;
}

namespace {

// The first block at or after `from` that an edge touched, or `end`.
int NextTouchedBlock(const std::uint64_t* bits, int from, int end) {
  for (int b = from; b < end;) {
    const std::uint64_t word = bits[b >> 6] >> (b & 63);
    if (word != 0)
      return std::min(b + std::countr_zero(word), end);
    b = (b | 63) + 1;
  }
  return end;
}

} // namespace

// Inline: it runs for every touched block of every row.
inline unsigned Rasterizer::SumCells(float* cells, std::uint8_t* coverage, float rowFactor,
                                     float& sum) {
  static_assert(kBlock == 16);
#if defined(__SSE2__)
  // A running sum of four cells at a time: each lane adds the lanes before
  // it (two shifted adds), then the sum carried in from the left.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), factor = _mm_set1_ps(rowFactor);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 toByte = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
  __m128 carry = _mm_set1_ps(sum);
  __m128i words[4];
  for (int k = 0; k < 4; ++k) {
    __m128 v = _mm_loadu_ps(cells + 4 * k);
    _mm_storeu_ps(cells + 4 * k, zero);
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    v = _mm_add_ps(v, carry);
    carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 c = _mm_mul_ps(_mm_min_ps(_mm_and_ps(v, magnitude), one), factor);
    words[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, toByte), half));
  }
  sum = _mm_cvtss_f32(carry);
  const __m128i bytes =
      _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage), bytes);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) &
         0xFFFFu;
#else
  unsigned covered = 0;
  for (int x = 0; x < kBlock; ++x) {
    sum += cells[x];
    cells[x] = 0.f;
    coverage[x] = CoverageByte(std::min(std::fabs(sum), 1.f) * rowFactor);
    covered |= (coverage[x] != 0 ? 1u : 0u) << x;
  }
  return covered;
#endif
}

void Rasterizer::Fill(const Path& path, const ClipBox& clip, CoverageSink& sink) {
  const auto pts = path.Points();
  if (pts.empty() || clip.Empty())
    return;
  if (FillRectangle(path, clip, sink))
    return;
  float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (const Point& p : pts) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return; // bad geometry draws nothing
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int x0 = static_cast<int>(std::floor(std::max(minX, clip.l)));
  const int x1 = static_cast<int>(std::ceil(std::min(maxX, clip.r)));
  const int y0 = static_cast<int>(std::floor(std::max(minY, clip.t)));
  const int y1 = static_cast<int>(std::ceil(std::min(maxY, clip.b)));
  if (x1 <= x0 || y1 <= y0)
    return;

  mWidth = x1 - x0;
  mHeight = y1 - y0;
  const std::size_t stride = static_cast<std::size_t>(mWidth) + 2;
  if (mCells.size() < stride * mHeight)
    mCells.resize(stride * mHeight, 0.f);
  mBlocksPerRow = static_cast<int>((stride + kBlock - 1) / kBlock);
  mWordsPerRow = (mBlocksPerRow + 63) / 64;
  mTouched.assign(static_cast<std::size_t>(mWordsPerRow) * mHeight, 0);
  if (mCoverage.size() < stride)
    mCoverage.resize(stride);

  const float ox = static_cast<float>(x0), oy = static_cast<float>(y0);
  for (std::size_t c = 0; c < path.ContourCount(); ++c) {
    const auto contour = path.Contour(c);
    const std::size_t n = contour.size();
    if (n < 3)
      continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = contour[i];
      const Point& b = contour[i + 1 < n ? i + 1 : 0];
      AddEdge(a.x - ox, a.y - oy, b.x - ox, b.y - oy);
    }
  }

  const float firstCol = clip.ColumnFactor(x0), lastCol = clip.ColumnFactor(x1 - 1);
  // Columns whose pixels the clip covers only in part; their blocks take the
  // general loop.
  const int partialFirst = firstCol < 1.f ? 0 : -1;
  const int partialLast = lastCol < 1.f && mWidth > 1 ? mWidth - 1 : -1;
  std::uint8_t* const cov = mCoverage.data();
  for (int y = 0; y < mHeight; ++y) {
    const std::uint64_t* bits = mTouched.data() + static_cast<std::size_t>(mWordsPerRow) * y;
    bool any = false;
    for (int w = 0; w < mWordsPerRow; ++w)
      any |= bits[w] != 0;
    if (!any)
      continue;
    float* row = mCells.data() + stride * y;
    const float rowFactor = clip.RowFactor(y0 + y);
    // The pixel's coverage from the winding sum, with the clip's partial
    // rows and columns.
    const auto coverageAt = [&](int x, float sum) {
      float c = std::min(std::fabs(sum), 1.f);
      if (rowFactor < 1.f)
        c *= rowFactor;
      if (x == 0)
        c *= firstCol;
      else if (x == mWidth - 1)
        c *= lastCol;
      return CoverageByte(c);
    };
    // The run of varying coverage being gathered; a gap of more than a few
    // empty pixels ends it. Only the cells of touched blocks are written to
    // `cov`, and an untouched block is a whole block wide, so a gap that
    // crosses one always ends the run: a run never reads stale bytes.
    int runStart = -1, runLast = -1;
    const auto flush = [&] {
      if (runStart >= 0)
        sink.Row(y0 + y, x0 + runStart, runLast - runStart + 1, cov + runStart);
      runStart = -1;
    };
    const auto extend = [&](int first, int last) {
      if (runStart >= 0 && first - runLast > kBlock / 2)
        flush();
      if (runStart < 0)
        runStart = first;
      runLast = last;
    };
    float sum = 0.f;
    for (int b = 0; b < mBlocksPerRow; ++b) {
      const int bx0 = b * kBlock;
      if (bx0 >= mWidth)
        break;
      int bx1 = std::min(bx0 + kBlock, mWidth);
      if (!(bits[b >> 6] >> (b & 63) & 1)) {
        // No edge in this block and up to the next touched one: the winding
        // is whole there, so either nothing or a constant.
        const int next = NextTouchedBlock(bits, b + 1, mBlocksPerRow);
        bx1 = std::min(next * kBlock, mWidth);
        b = next - 1;
        if (std::fabs(sum) < 1e-4f) {
          sum = 0.f;
          continue;
        }
        // The clip's partial end columns go with the varying cells.
        int s0 = bx0, s1 = bx1;
        if (s0 == 0) {
          cov[0] = coverageAt(0, sum);
          extend(0, 0);
          s0 = 1;
        }
        const bool lastColumn = s1 == mWidth && s1 > s0;
        if (lastColumn)
          --s1;
        if (s1 > s0) {
          flush();
          const float c = std::min(std::fabs(sum), 1.f);
          sink.Span(y0 + y, x0 + s0, s1 - s0, CoverageByte(rowFactor < 1.f ? c * rowFactor : c));
        }
        if (lastColumn) {
          cov[mWidth - 1] = coverageAt(mWidth - 1, sum);
          extend(mWidth - 1, mWidth - 1);
        }
        continue;
      }
      unsigned covered = 0;
      if (bx1 - bx0 == kBlock && partialFirst != bx0 && (partialLast < bx0 || partialLast >= bx1)) {
        covered = SumCells(row + bx0, cov + bx0, rowFactor, sum);
      } else {
        for (int x = bx0; x < bx1; ++x) {
          sum += row[x];
          row[x] = 0.f;
          cov[x] = coverageAt(x, sum);
          covered |= (cov[x] != 0 ? 1u : 0u) << (x - bx0);
        }
      }
      if (covered != 0)
        extend(bx0 + std::countr_zero(covered), bx0 + 31 - std::countl_zero(covered));
      else
        flush();
    }
    row[mWidth] = 0.f;
    row[mWidth + 1] = 0.f;
    flush();
  }
}

// Splits the edge where it leaves the columns [0, width]; outside them it
// runs along the border, which leaves the coverage inside unchanged.
void Rasterizer::AddEdge(float x0, float y0, float x1, float y1) {
  if (y0 == y1)
    return;
  const float w = static_cast<float>(mWidth);
  float ts[2];
  int nt = 0;
  const auto crossing = [&](float x) {
    if ((x0 < x && x1 > x) || (x0 > x && x1 < x))
      ts[nt++] = (x - x0) / (x1 - x0);
  };
  crossing(0.f);
  crossing(w);
  if (nt == 2 && ts[0] > ts[1])
    std::swap(ts[0], ts[1]);
  float px = x0, py = y0;
  for (int i = 0; i < nt; ++i) {
    const float qx = x0 + (x1 - x0) * ts[i], qy = y0 + (y1 - y0) * ts[i];
    AddClampedEdge(px, py, qx, qy);
    px = qx;
    py = qy;
  }
  AddClampedEdge(px, py, x1, y1);
}

// One piece of an edge inside a single pixel row, of signed height dy; the
// row's cells and touched-block bits are given. Each cell receives the
// change, from the previous cell, of the area that the piece covers to its
// right; the running sum then yields the coverage. Inline: it runs once per
// row an edge crosses, and most pieces are narrow.
inline void Rasterizer::AddRowPiece(float* cells, std::uint64_t* bits, float xa, float xb,
                                    float dy) {
  const float lo = std::min(xa, xb), hi = std::max(xa, xb);
  // lo lies in [0, width]: truncation is the floor.
  const int first = static_cast<int>(lo);
  const float firstEnd = static_cast<float>(first + 1);
  // first >= 0, so the shifts are the divisions by the block size.
  static_assert(kBlock == 16);
  if (hi <= firstEnd) {
    // Within one cell (a vertical piece on a column border included).
    const float mid = 0.5f * (lo + hi) - static_cast<float>(first);
    cells[first] += dy * (1.f - mid);
    cells[first + 1] += dy * mid;
    const int b0 = first >> 4, b1 = (first + 1) >> 4;
    bits[b0 >> 6] |= std::uint64_t{1} << (b0 & 63);
    bits[b1 >> 6] |= std::uint64_t{1} << (b1 & 63);
    return;
  }
  // hi too: truncation, one less where it falls on a column border.
  const int hiDown = static_cast<int>(hi);
  const int last = hiDown - (static_cast<float>(hiDown) < hi ? 0 : 1);
  AddWidePiece(cells, first, last, lo, hi, dy);
  for (int b = first >> 4; b <= (last + 1) >> 4; ++b)
    bits[b >> 6] |= std::uint64_t{1} << (b & 63);
}

// A piece across the cells first..last (first < last) from lo to hi. The
// first cell holds it from lo to the next column border; the cells between
// are crossed whole, each with the same height k and its centroid half a cell
// from its right border; the last one ends at hi.
void Rasterizer::AddWidePiece(float* cells, int first, int last, float lo, float hi, float dy) {
  const float k = dy / (hi - lo);
  const float firstEnd = static_cast<float>(first + 1);
  const float h0 = k * (firstEnd - lo);
  float below = h0;
  float previous = h0 * (firstEnd - 0.5f * (lo + firstEnd));
  cells[first] += previous;
  const float halfK = k * 0.5f;
  for (int c = first + 1; c < last; ++c) {
    const float prefix = below + halfK;
    cells[c] += prefix - previous;
    previous = prefix;
    below += k;
  }
  const float lastStart = static_cast<float>(last);
  const float h1 = k * (hi - lastStart);
  const float prefix = below + h1 * (static_cast<float>(last + 1) - 0.5f * (lastStart + hi));
  cells[last] += prefix - previous;
  cells[last + 1] += dy - prefix;
}

// An edge at one x, as AddRowPiece adds it row by row: every piece lies in
// the same cells with the same split, so only its height changes. Edges
// that a narrow clip pushed onto its borders are of this kind, and they are
// the long ones. On the right border (x = width) the cells lie past the last
// pixel, which no row sums: only the rows' touched bits are kept, as they
// were, so that the rows are scanned the same way.
void Rasterizer::AddVerticalEdge(float x, float y0, float y1, float dir, int rowBegin, int rowEnd) {
  const int first = static_cast<int>(x);
  const float mid = 0.5f * (x + x) - static_cast<float>(first);
  const float left = 1.f - mid;
  const int b0 = first >> 4, b1 = (first + 1) >> 4;
  const std::size_t w0 = static_cast<std::size_t>(b0 >> 6), w1 = static_cast<std::size_t>(b1 >> 6);
  const std::uint64_t m0 = std::uint64_t{1} << (b0 & 63), m1 = std::uint64_t{1} << (b1 & 63);
  const std::size_t stride = static_cast<std::size_t>(mWidth) + 2;
  const bool pastLastPixel = first >= mWidth;
  float ya = std::max(y0, static_cast<float>(rowBegin));
  float* cells = mCells.data() + stride * rowBegin + first;
  std::uint64_t* bits = mTouched.data() + static_cast<std::size_t>(mWordsPerRow) * rowBegin;
  for (int row = rowBegin; row < rowEnd; ++row, cells += stride, bits += mWordsPerRow) {
    const float yb = std::min(y1, static_cast<float>(row + 1));
    if (yb <= ya)
      continue;
    if (!pastLastPixel) {
      const float dy = (yb - ya) * dir;
      cells[0] += dy * left;
      cells[1] += dy * mid;
    }
    bits[w0] |= m0;
    bits[w1] |= m1;
    ya = yb;
  }
}

void Rasterizer::AddClampedEdge(float x0, float y0, float x1, float y1) {
  const float w = static_cast<float>(mWidth), h = static_cast<float>(mHeight);
  x0 = std::clamp(x0, 0.f, w);
  x1 = std::clamp(x1, 0.f, w);
  if (y0 == y1)
    return;
  const float dir = y1 > y0 ? 1.f : -1.f;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (y1 <= 0.f || y0 >= h)
    return;
  const float dxdy = (x1 - x0) / (y1 - y0);
  const int rowBegin = std::max(static_cast<int>(std::floor(y0)), 0);
  const int rowEnd = std::min(static_cast<int>(std::ceil(y1)), mHeight);
  if (x0 == x1) {
    AddVerticalEdge(x0, y0, y1, dir, rowBegin, rowEnd);
    return;
  }
  // Each piece starts where the one above ended: its top x is the bottom x
  // of the previous row, so it is carried over, not computed again.
  float ya = std::max(y0, static_cast<float>(rowBegin));
  float xa = std::clamp(x0 + (ya - y0) * dxdy, 0.f, w);
  const std::size_t stride = static_cast<std::size_t>(mWidth) + 2;
  float* cells = mCells.data() + stride * rowBegin;
  std::uint64_t* bits = mTouched.data() + static_cast<std::size_t>(mWordsPerRow) * rowBegin;
  for (int row = rowBegin; row < rowEnd; ++row, cells += stride, bits += mWordsPerRow) {
    const float yb = std::min(y1, static_cast<float>(row + 1));
    if (yb <= ya)
      continue;
    const float xb = std::clamp(x0 + (yb - y0) * dxdy, 0.f, w);
    AddRowPiece(cells, bits, xa, xb, (yb - ya) * dir);
    ya = yb;
    xa = xb;
  }
}

} // namespace iplug::igraphics
