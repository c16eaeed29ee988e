/*
 * Lines and polygon fills are worked out in integers and written straight into the picture, while
 * projection and polar points are worked out in doubles and rounded half to even. Line and
 * FillPoly shift their points by the viewport origin and take their limits from ClipOf; FillPoly
 * fills first and then outlines through Line. ProjectPoint and RebuildFromPolar read the global
 * Scene, so the view and the points must be set before they are called.
 */
#include "reference_raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "core/scene_store.h"
#include "transform/polar.h"

namespace orb::ref {

namespace {

// Coordinate differences can take 32 bits, so twice the product of two of them can pass the range
// of int64_t.
__extension__ typedef __int128 Wide;

struct ClipRect {
  int x1, y1, x2, y2;
  bool Empty() const { return x1 > x2 || y1 > y2; }
  bool Contains(int64_t x, int64_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Both ends are inclusive. An unclipped viewport still gets the screen's bounds, which keeps
// writes inside the picture.
ClipRect ClipOf(const Viewport& vp) {
  if (!vp.clip) return {0, 0, kScreenWidth - 1, kScreenHeight - 1};
  return {std::max(vp.x1, 0), std::max(vp.y1, 0), std::min(vp.x2, kScreenWidth - 1),
          std::min(vp.y2, kScreenHeight - 1)};
}

// Needs b > 0. Division truncates toward zero, which is already the ceiling for a negative a: 7/2
// gives 4, -7/2 gives -3.
Wide CeilDiv(Wide a, Wide b) {
  Wide q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// Steps i along the longer axis and j along the shorter. A tie stays on the start's side, so
// (0,0)-(4,2) passes (1,0) and (3,1), and swapping the ends can change the pixels.
void DrawLine(uint8_t* pixels, const ClipRect& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  if (r.Empty()) return;
  const int64_t dx = x2 - x1;
  const int64_t dy = y2 - y1;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;

  const int64_t a0 = x_major ? x1 : y1;
  const int64_t b0 = x_major ? y1 : x1;
  const int64_t sa = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int64_t sb = (x_major ? dy : dx) < 0 ? -1 : 1;
  const int64_t big = x_major ? adx : ady;
  const int64_t small = x_major ? ady : adx;
  const int64_t alo = x_major ? r.x1 : r.y1;
  const int64_t ahi = x_major ? r.x2 : r.y2;
  const int64_t blo = x_major ? r.y1 : r.x1;
  const int64_t bhi = x_major ? r.y2 : r.x2;
  const std::ptrdiff_t step_a = static_cast<std::ptrdiff_t>(x_major ? sa : sa * kScreenWidth);
  const std::ptrdiff_t step_b = static_cast<std::ptrdiff_t>(x_major ? sb * kScreenWidth : sb);

  if (big == 0) {
    if (r.Contains(x1, y1)) pixels[y1 * kScreenWidth + x1] = c;
    return;
  }

  int64_t i0 = 0;
  int64_t i1 = big;
  int64_t j0 = 0;
  int64_t e = 2 * small - big;
  // With both ends inside, the whole line is inside. Otherwise i0..i1 is narrowed to the visible
  // steps, without moving the ends, so that the visible pixels are those of the unclipped line.
  if (!r.Contains(x1, y1) || !r.Contains(x2, y2)) {
    i0 = std::max<int64_t>(i0, sa > 0 ? alo - a0 : a0 - ahi);
    i1 = std::min<int64_t>(i1, sa > 0 ? ahi - a0 : a0 - alo);
    int64_t jlo = sb > 0 ? blo - b0 : b0 - bhi;
    int64_t jhi = sb > 0 ? bhi - b0 : b0 - blo;
    if (jhi < 0 || jlo > small) return;
    jlo = std::max<int64_t>(jlo, 0);
    jhi = std::min<int64_t>(jhi, small);
    const Wide d = big;
    const Wide m = small;
    // The first i whose j reaches jlo. Since jlo <= small here, small is above 0 and the division
    // is defined; the same holds for jhi < small below.
    if (jlo > 0) i0 = std::max<int64_t>(i0, static_cast<int64_t>(CeilDiv(2 * d * jlo - d + 1, 2 * m)));
    if (jhi < small) {
      i1 = std::min<int64_t>(i1, static_cast<int64_t>(CeilDiv(2 * d * (jhi + 1) - d + 1, 2 * m) - 1));
    }
    if (i0 > i1) return;
    // Restores j and e as if the loop had run from 0 to i0: e = 2*small*(i0+1) - 2*big*j0 - big.
    j0 = static_cast<int64_t>((2 * Wide(i0) * m + d - 1) / (2 * d));
    e = static_cast<int64_t>(2 * (Wide(i0) + 1) * m - 2 * d * j0 - d);
  }

  const int64_t a = a0 + sa * i0;
  const int64_t b = b0 + sb * j0;
  const int64_t x = x_major ? a : b;
  const int64_t y = x_major ? b : a;
  uint8_t* p = pixels + y * kScreenWidth + x;
  const int64_t inc = 2 * small;
  const int64_t dec = 2 * big;
  for (int64_t n = i1 - i0;; --n) {
    *p = c;
    // Leaves before the step, so p never moves past the last visible pixel.
    if (n == 0) break;
    if (e > 0) {
      p += step_b;
      e -= dec;
    }
    e += inc;
    p += step_a;
  }
}

// An edge's crossing with the current row, for rows y_start up to but not including y_end. The
// exact x is cx + t/den with -den < t <= 0, so cx is its ceiling; q and rr are the whole and
// remaining parts of the step per row.
struct Edge {
  int64_t y_start = 0;
  int64_t y_end = 0;
  int64_t cx = 0;
  int64_t t = 0;
  int64_t q = 0;
  int64_t rr = 0;
  int64_t den = 1;
};

void InsertionSort(int* v, int n) {
  for (int i = 1; i < n; ++i) {
    const int key = v[i];
    int k = i - 1;
    while (k >= 0 && v[k] > key) {
      v[k + 1] = v[k];
      --k;
    }
    v[k + 1] = key;
  }
}

// Even-odd fill of rows ymin to ymax-1, each span without its right end. The bottom row and right
// border are left to the outline.
void FillInterior(uint8_t* pixels, const ClipRect& r, const PolyPoint* points, int count, int64_t ox,
                  int64_t oy, uint8_t c) {
  if (r.Empty() || count < 3) return;
  int64_t ymin = INT64_MAX;
  int64_t ymax = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    ymin = std::min<int64_t>(ymin, points[i].y + oy);
    ymax = std::max<int64_t>(ymax, points[i].y + oy);
  }
  const int64_t row_first = std::max<int64_t>(ymin, r.y1);
  const int64_t row_last = std::min<int64_t>(ymax - 1, r.y2);
  if (row_first > row_last) return;

  std::vector<Edge> edges(static_cast<size_t>(count));
  std::vector<int> xs(static_cast<size_t>(count));
  int edge_count = 0;
  for (int i = 0; i < count; ++i) {
    const PolyPoint& p = points[i];
    const PolyPoint& q = points[(i + 1) % count];
    int64_t xa = p.x + ox, ya = p.y + oy, xb = q.x + ox, yb = q.y + oy;
    if (ya == yb) continue;
    if (ya > yb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    const int64_t start = std::max(ya, row_first);
    const int64_t end = std::min(yb, row_last + 1);
    if (start >= end) continue;
    Edge& ed = edges[static_cast<size_t>(edge_count++)];
    ed.y_start = start;
    ed.y_end = end;
    ed.den = yb - ya;
    // Starts at the first visible row instead of walking down from ya. For (0,0)-(5,3), den is 3,
    // q 1 and rr 2, and the rows give cx 0, 2, 4.
    const Wide n = Wide(start - ya) * (xb - xa);
    const Wide k = CeilDiv(n, ed.den);
    ed.cx = xa + static_cast<int64_t>(k);
    ed.t = static_cast<int64_t>(n - k * ed.den);
    ed.q = FloorDiv(xb - xa, ed.den);
    ed.rr = (xb - xa) - ed.q * ed.den;
  }
  if (edge_count < 2) return;

  const int64_t lo = r.x1;
  const int64_t hi = int64_t{r.x2} + 1;
  for (int64_t y = row_first; y <= row_last; ++y) {
    int n = 0;
    for (int i = 0; i < edge_count; ++i) {
      Edge& ed = edges[static_cast<size_t>(i)];
      if (y < ed.y_start || y >= ed.y_end) continue;
      // Crossings outside the clip are clamped, not dropped, so the pairs stay matched. hi is one
      // past the last column because span ends are exclusive.
      xs[static_cast<size_t>(n++)] = static_cast<int>(std::clamp(ed.cx, lo, hi));
      ed.cx += ed.q;
      ed.t += ed.rr;
      if (ed.t > 0) {
        ed.t -= ed.den;
        ++ed.cx;
      }
    }
    InsertionSort(xs.data(), n);
    for (int k = 0; k + 1 < n; k += 2) {
      const int from = xs[static_cast<size_t>(k)];
      const int to = xs[static_cast<size_t>(k + 1)];
      if (from < to) std::memset(pixels + y * kScreenWidth + from, c, static_cast<size_t>(to - from));
    }
  }
}

}  // namespace

double RoundHalfEven(double v) {
  double r = std::floor(v);
  double diff = v - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

// Out-of-range values wrap to their low 16 bits, so 40000 becomes -25536; only beyond 1e15 do they
// saturate. Infinity and NaN give 0.
int16_t RealTo16(double v) {
  if (!std::isfinite(v)) return 0;
  double r = RoundHalfEven(v);
  if (r > 1e15 || r < -1e15)
    return r > 0 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(static_cast<long>(r))));
}

// Saturates where RealTo16 wraps: 40000 becomes 32767, and infinities go to the limits.
int16_t RealToScreen16(double v) {
  if (std::isnan(v)) return 0;
  double r = RoundHalfEven(v);
  if (r > 32767.0) return 32767;
  if (r < -32768.0) return -32768;
  return static_cast<int16_t>(r);
}

void Line(Graphics& g, int x1, int y1, int x2, int y2) {
  const int64_t ox = g.viewport.x1;
  const int64_t oy = g.viewport.y1;
  DrawLine(g.pixels.data(), ClipOf(g.viewport), x1 + ox, y1 + oy, x2 + ox, y2 + oy,
           static_cast<uint8_t>(g.color & 15));
}

void FillPoly(Graphics& g, const PolyPoint* points, int count) {
  if (points == nullptr || count <= 0) return;
  FillInterior(g.pixels.data(), ClipOf(g.viewport), points, count, g.viewport.x1, g.viewport.y1,
               static_cast<uint8_t>(g.fill_color & 15));
  // Closes the polygon from the last point to the first, in the drawing colour over the fill. One
  // point gives a dot and two a line, though neither has an interior.
  for (int i = 0; i < count; ++i) {
    const PolyPoint& p = points[i];
    const PolyPoint& q = points[(i + 1) % count];
    Line(g, p.x, p.y, q.x, q.y);
  }
}

ScreenPoint ProjectPoint(int m) {
  const int perspective = Scene.Perspective;
  const int vx = Scene.VerticalX;
  const int hy = Scene.HorizonY;
  if (perspective <= 0) return {Scene.PointX[m], Scene.PointY[m]};
  const int dy = hy - Scene.PointY[m];
  const int dx = vx - Scene.PointX[m];
  int z = Scene.PointZ[m];
  // Keeps z + perspective at 1 or more, so the scale below is neither zero nor negative.
  if (z <= -perspective) z = -(perspective - 1);
  // Depth 0 gives scale 1 and leaves the point in place. With perspective 500, z 500 and VerticalX
  // 320, the scale is 2 and x 220 moves to 270.
  const double scale = static_cast<double>(z + perspective) / perspective;
  return {RealToScreen16(vx - dx / scale), RealToScreen16(hy - dy / scale)};
}

void RebuildFromPolar() {
  // Whole quads are rebuilt, even past the model's end: PointCount 7 covers slots 1 to 8, while 6
  // covers only 1 to 4.
  for (int q = 1; q < Scene.PointCount - 1 && q + 3 <= kMaxPoints; q += 4) {
    for (int i = q; i < q + 4; ++i) {
      const double r = Scene.PointRadius[i];
      const double angle = Scene.PointAngle[i];
      const double a = Axle.PivotA + r * std::cos(angle);
      const double b = Axle.PivotB + r * std::sin(angle);
      WritePlanePair(i, RealTo16(a), RealTo16(b));
    }
  }
}

}  // namespace orb::ref
