#include "machine/graphics.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/font.h"

namespace orb {

namespace {

__extension__ typedef __int128 Wide;

// Inclusive rectangle of absolute pixels that may be written.
struct ClipRect {
  int x1, y1, x2, y2;
  bool Empty() const { return x1 > x2 || y1 > y2; }
  bool Contains(int64_t x, int64_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

ClipRect ScreenRect() {
  return {0, 0, kScreenWidth - 1, kScreenHeight - 1};
}

ClipRect ClipOf(const Viewport& vp) {
  if (!vp.clip) return ScreenRect();
  return {std::max(vp.x1, 0), std::max(vp.y1, 0), std::min(vp.x2, kScreenWidth - 1),
          std::min(vp.y2, kScreenHeight - 1)};
}

// Ceiling of a / b for b > 0.
Wide CeilDiv(Wide a, Wide b) {
  Wide q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

void FillRect(uint8_t* pixels, const ClipRect& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, r.x1);
  y1 = std::max<int64_t>(y1, r.y1);
  x2 = std::min<int64_t>(x2, r.x2);
  y2 = std::min<int64_t>(y2, r.y2);
  if (x1 > x2 || y1 > y2) return;
  const size_t width = static_cast<size_t>(x2 - x1 + 1);
  if (width == kScreenWidth) {  // whole rows: one block
    std::memset(pixels + y1 * kScreenWidth, c, width * static_cast<size_t>(y2 - y1 + 1));
    return;
  }
  for (int64_t y = y1; y <= y2; ++y) std::memset(pixels + y * kScreenWidth + x1, c, width);
}

struct Bytes16 {
  uint64_t lo, hi;
};

void Store16(uint8_t* p, Bytes16 v) {
  std::memcpy(p, &v, sizeof v);
}

void Store8(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, sizeof v);
}

void Store4(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}

// Longer runs go to memset.
constexpr int kLongRun = 256;

// n > 0 bytes of colour c from p on, in a few overlapping word stores.
inline void FillRun(uint8_t* p, int n, uint8_t c) {
  const uint64_t c8 = 0x0101010101010101u * c;
  if (n < 4) {
    p[0] = c;
    p[n >> 1] = c;
    p[n - 1] = c;
  } else if (n < 8) {
    Store4(p, static_cast<uint32_t>(c8));
    Store4(p + n - 4, static_cast<uint32_t>(c8));
  } else if (n <= 16) {
    Store8(p, c8);
    Store8(p + n - 8, c8);
  } else if (n <= 32) {
    Store16(p, {c8, c8});
    Store16(p + n - 16, {c8, c8});
  } else if (n <= 64) {
    Store16(p, {c8, c8});
    Store16(p + 16, {c8, c8});
    Store16(p + n - 32, {c8, c8});
    Store16(p + n - 16, {c8, c8});
  } else if (n <= kLongRun) {
    const Bytes16 c16{c8, c8};
    uint8_t* const last = p + n - 16;
    for (; p < last; p += 16) Store16(p, c16);
    Store16(last, c16);
  } else {
    std::memset(p, c, static_cast<size_t>(n));
  }
}

// kReciprocal[n] = ceil(2^32 / n), for every extent of a line inside the screen.
constexpr int kMaxInsideExtent = std::max(kScreenWidth, kScreenHeight);
struct ReciprocalTable {
  uint64_t v[kMaxInsideExtent + 1];
};
constexpr ReciprocalTable MakeReciprocals() {
  ReciprocalTable t{};
  for (uint64_t n = 1; n <= kMaxInsideExtent; ++n) t.v[n] = ((uint64_t{1} << 32) + n - 1) / n;
  return t;
}
constexpr ReciprocalTable kReciprocal = MakeReciprocals();

// Below this many pixels a row on average, a mostly horizontal line is stepped pixel by pixel.
constexpr int kRunLength = 4;

// The line DrawLine draws, for a line whose both ends lie on the screen, so no
// pixel needs a test.  With D the major extent and m the minor one, pixel i has
// minor offset j(i) = floor((2im + D - 1) / 2D), here computed in 32.32 fixed
// point as (B + i S) >> 32 with S = m ceil(2^32 / D), B = 2^31 - floor((ceil(2^32 / D) - 1) / 2).
// B and S are at most 1 and m above their exact values, so after i <= D steps
// the sum exceeds the exact one by less than (1 + D^2) 2^-32, below the 1/2D
// that separates a multiple of 1/2D from the next whole number for D <= 1290:
// the floor is exact.  A mostly horizontal line is written in runs, one a row:
// row k starts at i = ceil((2Dk - D + 1) / 2m) = floor(k D/m + (2m - D)/2m), the
// same fixed point from T = D ceil(2^32 / m) and its start 2^32 + ceil(T / 2),
// exact while 2 m^2 D < 2^32.
void DrawLineInside(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t c) {
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int adx = dx < 0 ? -dx : dx;
  const int ady = dy < 0 ? -dy : dy;
  uint8_t* const p = pixels + static_cast<std::ptrdiff_t>(y1) * kScreenWidth + x1;
  const bool x_major = adx >= ady;
  const int big = x_major ? adx : ady;
  const int small = x_major ? ady : adx;
  const std::ptrdiff_t step_a = x_major ? (dx < 0 ? -1 : 1) : (dy < 0 ? -kScreenWidth : kScreenWidth);
  const std::ptrdiff_t step_b = x_major ? (dy < 0 ? -kScreenWidth : kScreenWidth) : (dx < 0 ? -1 : 1);

  if (x_major && big >= kRunLength * small) {
    uint8_t* row = p;
    int start = 0;  // first i of the current row
    if (small > 0) {
      const uint64_t t = static_cast<uint64_t>(big) * kReciprocal.v[small];
      uint64_t next = (uint64_t{1} << 32) + (t + 1) / 2;
      for (int k = 0; k < small; ++k, next += t, row += step_b) {
        const int end = static_cast<int>(next >> 32);
        FillRun(step_a > 0 ? row + start : row - (end - 1), end - start, c);
        start = end;
      }
    }
    FillRun(step_a > 0 ? row + start : row - big, big + 1 - start, c);
    return;
  }

  const uint64_t r = kReciprocal.v[big == 0 ? 1 : big];
  const uint64_t s = static_cast<uint64_t>(small) * r;
  uint64_t acc = (uint64_t{1} << 31) - ((r - 1) >> 1);
  for (int i = 0; i <= big; ++i, acc += s) {
    p[i * step_a + static_cast<std::ptrdiff_t>(acc >> 32) * step_b] = c;
  }
}

// Bresenham line from (x1, y1) to (x2, y2), both ends included, only its pixels inside r.
//
// Along the major axis the line has D + 1 pixels, i = 0..D; the minor offset of
// pixel i is j(i) = ceil((2 i m - D) / 2D) (m: minor extent), which is what the
// incremental form with error e = 2m - D and "step when e > 0" produces.  The
// part inside r is an interval of i, found in closed form, so the stepping only
// covers visible pixels while keeping the unclipped line's pixels.
void DrawLine(uint8_t* pixels, const ClipRect& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  if (r.Empty()) return;
  const int64_t dx = x2 - x1;
  const int64_t dy = y2 - y1;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;

  // Major axis a, minor axis b.
  const int64_t a0 = x_major ? x1 : y1;
  const int64_t b0 = x_major ? y1 : x1;
  const int64_t sa = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int64_t sb = (x_major ? dy : dx) < 0 ? -1 : 1;
  const int64_t big = x_major ? adx : ady;    // D
  const int64_t small = x_major ? ady : adx;  // m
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
  if (!r.Contains(x1, y1) || !r.Contains(x2, y2)) {
    // Range of i from the major axis.
    i0 = std::max<int64_t>(i0, sa > 0 ? alo - a0 : a0 - ahi);
    i1 = std::min<int64_t>(i1, sa > 0 ? ahi - a0 : a0 - alo);
    // Range of j from the minor axis, then of i from j(i) being nondecreasing.
    int64_t jlo = sb > 0 ? blo - b0 : b0 - bhi;
    int64_t jhi = sb > 0 ? bhi - b0 : b0 - blo;
    if (jhi < 0 || jlo > small) return;
    jlo = std::max<int64_t>(jlo, 0);
    jhi = std::min<int64_t>(jhi, small);
    const Wide d = big;
    const Wide m = small;
    // j(i) >= k  <=>  i >= ceil((2Dk - D + 1) / 2m), for k >= 1.
    if (jlo > 0) i0 = std::max<int64_t>(i0, static_cast<int64_t>(CeilDiv(2 * d * jlo - d + 1, 2 * m)));
    if (jhi < small) {
      i1 = std::min<int64_t>(i1, static_cast<int64_t>(CeilDiv(2 * d * (jhi + 1) - d + 1, 2 * m) - 1));
    }
    if (i0 > i1) return;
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
    if (n == 0) break;
    if (e > 0) {
      p += step_b;
      e -= dec;
    }
    e += inc;
    p += step_a;
  }
}

// One polygon edge for the scanline fill, crossed by rows ya <= y < yb.  At the
// current row its crossing is x = xa + n / den with n = (y - ya) (xb - xa); the
// first pixel centre at or right of it is cx = xa + ceil(n / den), tracked with
// t = n - den (cx - xa) in (-den, 0].
struct Edge {
  int64_t y_start = 0;  // first row stepped
  int64_t y_end = 0;    // one past the last row
  int64_t cx = 0;
  int64_t t = 0;
  int64_t q = 0;  // floor((xb - xa) / den)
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

// Even-odd interior of the polygon (absolute coordinates) at pixel centres.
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

  constexpr int kLocal = 16;
  Edge local_edges[kLocal];
  int local_xs[kLocal];
  std::vector<Edge> heap_edges;
  std::vector<int> heap_xs;
  Edge* edges = local_edges;
  int* xs = local_xs;
  if (count > kLocal) {
    heap_edges.resize(static_cast<size_t>(count));
    heap_xs.resize(static_cast<size_t>(count));
    edges = heap_edges.data();
    xs = heap_xs.data();
  }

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
    Edge& ed = edges[edge_count++];
    ed.y_start = start;
    ed.y_end = end;
    ed.den = yb - ya;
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
      Edge& ed = edges[i];
      if (y < ed.y_start || y >= ed.y_end) continue;
      xs[n++] = static_cast<int>(std::clamp(ed.cx, lo, hi));
      ed.cx += ed.q;
      ed.t += ed.rr;
      if (ed.t > 0) {
        ed.t -= ed.den;
        ++ed.cx;
      }
    }
    InsertionSort(xs, n);
    for (int k = 0; k + 1 < n; k += 2) {
      if (xs[k] < xs[k + 1]) {
        std::memset(pixels + y * kScreenWidth + xs[k], c, static_cast<size_t>(xs[k + 1] - xs[k]));
      }
    }
  }
}

// The fill of FillInterior for points within kSmallCoordinate of the screen,
// where every edge quantity fits in 32 bits (the crossing of the first row in
// 64).  The rows are cut into bands at the edges' ends, so that the set of
// crossing edges is fixed within a band; a band of two edges needs no sorting.
constexpr int64_t kSmallCoordinate = int64_t{1} << 24;

// kFloorReciprocal[n] = floor(2^32 / n), beside kReciprocal.
constexpr ReciprocalTable MakeFloorReciprocals() {
  ReciprocalTable t{};
  for (uint64_t n = 1; n <= kMaxInsideExtent; ++n) t.v[n] = (uint64_t{1} << 32) / n;
  return t;
}
constexpr ReciprocalTable kFloorReciprocal = MakeFloorReciprocals();

// Edges of at most kMaxInsideExtent rows and kShortRun columns are stepped in
// 32.32 fixed point.  fx is 2^32 times the crossing, start and slope rounded
// down, so after r rows it lies below the exact value by less than
// den + r |run| units; plus 2^32 - 1, so that fx >> 32 is the ceiling.  The
// crossing is a multiple of 1/den, so the ceiling is exact while the shortfall
// stays under 2^32 / den: den^2 (1 + |run|) < 2^32.
constexpr int kShortRun = 8192;

struct SmallEdge {
  int y_start;  // first row stepped
  int y_end;    // one past the last row
  int cx;       // as in Edge
  int t;
  int q;
  int rr;
  int den;
  int64_t fx;  // fixed point, see kShortRun
  int64_t slope;
};

struct ExactSteps {
  static int X(const SmallEdge& e) { return e.cx; }
  static void Step(SmallEdge& e) {
    e.cx += e.q;
    e.t += e.rr;
    const int carry = -static_cast<int>(e.t > 0);
    e.t -= e.den & carry;
    e.cx -= carry;
  }
};

struct FixedSteps {
  static int X(const SmallEdge& e) { return static_cast<int>(e.fx >> 32); }
  static void Step(SmallEdge& e) { e.fx += e.slope; }
};

template <bool kClamp>
int HoldIn(int x, int lo, int hi) {
  return kClamp ? std::clamp(x, lo, hi) : x;
}

template <class Steps, bool kClamp>
void FillTwoEdgeRows(uint8_t* pixels, SmallEdge& e0, SmallEdge& e1, int y0, int y1, int lo, int hi,
                     uint8_t c) {
  SmallEdge a = e0;
  SmallEdge b = e1;
  uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y0) * kScreenWidth;
  for (int y = y0; y < y1; ++y, row += kScreenWidth) {
    const int xa = HoldIn<kClamp>(Steps::X(a), lo, hi);
    const int xb = HoldIn<kClamp>(Steps::X(b), lo, hi);
    const int left = std::min(xa, xb);
    const int right = std::max(xa, xb);
    if (left < right) FillRun(row + left, right - left, c);
    Steps::Step(a);
    Steps::Step(b);
  }
  e0 = a;
  e1 = b;
}

template <class Steps, bool kClamp>
void FillManyEdgeRows(uint8_t* pixels, SmallEdge* const* active, int n, int* xs, int y0, int y1, int lo,
                      int hi, uint8_t c) {
  uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y0) * kScreenWidth;
  for (int y = y0; y < y1; ++y, row += kScreenWidth) {
    for (int i = 0; i < n; ++i) {
      xs[i] = HoldIn<kClamp>(Steps::X(*active[i]), lo, hi);
      Steps::Step(*active[i]);
    }
    InsertionSort(xs, n);
    for (int k = 0; k + 1 < n; k += 2) {
      if (xs[k] < xs[k + 1]) FillRun(row + xs[k], xs[k + 1] - xs[k], c);
    }
  }
}

template <class Steps, bool kClamp>
void FillBands(uint8_t* pixels, SmallEdge* edges, int edge_count, const int* bounds, int bound_count,
               SmallEdge** active, int* xs, int lo, int hi, uint8_t c) {
  for (int b = 0; b + 1 < bound_count; ++b) {
    const int y0 = bounds[b];
    const int y1 = bounds[b + 1];
    if (y0 == y1) continue;
    int n = 0;
    for (int i = 0; i < edge_count; ++i) {
      if (edges[i].y_start <= y0 && y0 < edges[i].y_end) active[n++] = &edges[i];
    }
    if (n == 2) {
      FillTwoEdgeRows<Steps, kClamp>(pixels, *active[0], *active[1], y0, y1, lo, hi, c);
    } else if (n > 0) {
      FillManyEdgeRows<Steps, kClamp>(pixels, active, n, xs, y0, y1, lo, hi, c);
    }
  }
}

void FillInteriorSmall(uint8_t* pixels, const ClipRect& r, const PolyPoint* points, int count, int ox, int oy,
                       uint8_t c) {
  int ymin = INT_MAX;
  int ymax = INT_MIN;
  for (int i = 0; i < count; ++i) {
    ymin = std::min(ymin, points[i].y + oy);
    ymax = std::max(ymax, points[i].y + oy);
  }
  const int row_first = std::max(ymin, r.y1);
  const int row_last = std::min(ymax - 1, r.y2);
  if (row_first > row_last) return;

  constexpr int kLocal = 16;
  SmallEdge local_edges[kLocal];
  SmallEdge* local_active[kLocal];
  int local_xs[kLocal];
  int local_bounds[2 * kLocal];
  std::vector<SmallEdge> heap_edges;
  std::vector<SmallEdge*> heap_active;
  std::vector<int> heap_xs;
  std::vector<int> heap_bounds;
  SmallEdge* edges = local_edges;
  SmallEdge** active = local_active;
  int* xs = local_xs;
  int* bounds = local_bounds;
  if (count > kLocal) {
    heap_edges.resize(static_cast<size_t>(count));
    heap_active.resize(static_cast<size_t>(count));
    heap_xs.resize(static_cast<size_t>(count));
    heap_bounds.resize(2 * static_cast<size_t>(count));
    edges = heap_edges.data();
    active = heap_active.data();
    xs = heap_xs.data();
    bounds = heap_bounds.data();
  }

  const int lo = r.x1;
  const int hi = r.x2 + 1;
  bool fixed = true;   // every edge may be stepped in fixed point
  bool clamp = false;  // some edge reaches outside lo..hi
  int edge_count = 0;
  int bound_count = 0;
  for (int i = 0; i < count; ++i) {
    const PolyPoint& p = points[i];
    const PolyPoint& q = points[i + 1 == count ? 0 : i + 1];
    int xa = p.x + ox, ya = p.y + oy, xb = q.x + ox, yb = q.y + oy;
    if (ya == yb) continue;
    if (ya > yb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    const int start = std::max(ya, row_first);
    const int end = std::min(yb, row_last + 1);
    if (start >= end) continue;
    SmallEdge& ed = edges[edge_count++];
    bounds[bound_count++] = start;
    bounds[bound_count++] = end;
    ed.y_start = start;
    ed.y_end = end;
    ed.den = yb - ya;
    const int run = xb - xa;
    if (run >= 0 && run < ed.den) {
      ed.q = 0;
    } else if (run < 0 && run >= -ed.den) {
      ed.q = -1;
    } else {
      ed.q = run / ed.den;
      if (run % ed.den != 0 && run < 0) --ed.q;
    }
    ed.rr = run - ed.q * ed.den;
    ed.cx = xa;
    ed.t = 0;
    if (start > ya) {  // the edge starts above the clip rectangle
      const int64_t n = int64_t{start - ya} * run;
      int64_t k = n / ed.den;
      if (n % ed.den != 0 && n > 0) ++k;
      ed.cx = xa + static_cast<int>(k);
      ed.t = static_cast<int>(n - k * ed.den);
    }
    clamp = clamp || std::min(xa, xb) < lo || std::max(xa, xb) > hi;
    if (ed.den <= kMaxInsideExtent && run >= -kShortRun && run <= kShortRun) {
      const int64_t up = static_cast<int64_t>(kReciprocal.v[ed.den]);
      const int64_t down = static_cast<int64_t>(kFloorReciprocal.v[ed.den]);
      ed.fx = int64_t{ed.cx} * (int64_t{1} << 32) + ed.t * up + ((int64_t{1} << 32) - 1);
      ed.slope = run * (run < 0 ? up : down);
    } else {
      fixed = false;
    }
  }
  if (edge_count < 2) return;

  InsertionSort(bounds, bound_count);
  if (fixed && !clamp) {
    FillBands<FixedSteps, false>(pixels, edges, edge_count, bounds, bound_count, active, xs, lo, hi, c);
  } else if (fixed) {
    FillBands<FixedSteps, true>(pixels, edges, edge_count, bounds, bound_count, active, xs, lo, hi, c);
  } else {
    FillBands<ExactSteps, true>(pixels, edges, edge_count, bounds, bound_count, active, xs, lo, hi, c);
  }
}

bool SmallPolygon(const PolyPoint* points, int count, int64_t ox, int64_t oy) {
  for (int i = 0; i < count; ++i) {
    const int64_t x = points[i].x + ox;
    const int64_t y = points[i].y + oy;
    if (x < -kSmallCoordinate || x > kSmallCoordinate || y < -kSmallCoordinate || y > kSmallCoordinate) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Graphics::InitGraph() {
  pixels.fill(0);
  static_cast<DrawingState&>(*this) = DrawingState{};
}

void Graphics::ClearDevice() {
  pixels.fill(0);
}

void Graphics::ClearViewPort() {
  const ClipRect r{std::max(viewport.x1, 0), std::max(viewport.y1, 0),
                   std::min(viewport.x2, kScreenWidth - 1), std::min(viewport.y2, kScreenHeight - 1)};
  FillRect(pixels.data(), r, r.x1, r.y1, r.x2, r.y2, 0);
}

void Graphics::SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  // As the library does, a viewport not inside the screen is refused.
  if (x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight || x1 > x2 || y1 > y2) return;
  viewport = Viewport{x1, y1, x2, y2, clip};
}

void Graphics::SetTextStyle(int font, int direction, int size) {
  text_font = font;
  text_direction = direction;
  text_size = std::clamp(size, 1, 4);
}

void Graphics::Line(int x1, int y1, int x2, int y2) {
  const ClipRect r = ClipOf(viewport);
  const int64_t ax1 = int64_t{x1} + viewport.x1;
  const int64_t ay1 = int64_t{y1} + viewport.y1;
  const int64_t ax2 = int64_t{x2} + viewport.x1;
  const int64_t ay2 = int64_t{y2} + viewport.y1;
  const uint8_t c = static_cast<uint8_t>(color & 15);
  if (r.Contains(ax1, ay1) && r.Contains(ax2, ay2)) {
    DrawLineInside(pixels.data(), static_cast<int>(ax1), static_cast<int>(ay1), static_cast<int>(ax2),
                   static_cast<int>(ay2), c);
  } else {
    DrawLine(pixels.data(), r, ax1, ay1, ax2, ay2, c);
  }
}

void Graphics::Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

void Graphics::Bar(int x1, int y1, int x2, int y2) {
  const int64_t ox = viewport.x1;
  const int64_t oy = viewport.y1;
  FillRect(pixels.data(), ClipOf(viewport), x1 + ox, y1 + oy, x2 + ox, y2 + oy,
           static_cast<uint8_t>(fill_color & 15));
}

void Graphics::FillPoly(const PolyPoint* points, int count) {
  if (points == nullptr || count <= 0) return;
  const ClipRect r = ClipOf(viewport);
  const uint8_t c = static_cast<uint8_t>(fill_color & 15);
  if (!r.Empty() && count >= 3 && SmallPolygon(points, count, viewport.x1, viewport.y1)) {
    FillInteriorSmall(pixels.data(), r, points, count, viewport.x1, viewport.y1, c);
  } else {
    FillInterior(pixels.data(), r, points, count, viewport.x1, viewport.y1, c);
  }
  for (int i = 0; i < count; ++i) {
    const PolyPoint& p = points[i];
    const PolyPoint& q = points[(i + 1) % count];
    Line(p.x, p.y, q.x, q.y);
  }
}

void Graphics::PutPixel(int x, int y, int c) {
  const int64_t ax = int64_t{x} + viewport.x1;
  const int64_t ay = int64_t{y} + viewport.y1;
  if (ClipOf(viewport).Contains(ax, ay)) pixels[ay * kScreenWidth + ax] = static_cast<uint8_t>(c & 15);
}

void Graphics::OutTextXY(int x, int y, std::string_view text) {
  const ClipRect r = ClipOf(viewport);
  if (r.Empty()) return;
  const int64_t s = std::clamp(text_size, 1, 4);
  const int64_t cell = 8 * s;
  const int64_t top = int64_t{y} + viewport.y1;
  if (top > r.y2 || top + cell - 1 < r.y1) return;
  const uint8_t c = static_cast<uint8_t>(color & 15);
  int64_t left = int64_t{x} + viewport.x1;
  for (const char ch : text) {
    if (left > r.x2) break;
    if (left + cell - 1 >= r.x1) {
      const uint8_t* glyph = kFont8x8[static_cast<unsigned char>(ch)];
      for (int row = 0; row < 8; ++row) {
        const uint8_t bits = glyph[row];
        if (bits == 0) continue;
        const int64_t py = top + row * s;
        for (int col = 0; col < 8; ++col) {
          if ((bits & (0x80 >> col)) == 0) continue;
          const int64_t px = left + col * s;
          FillRect(pixels.data(), r, px, py, px + s - 1, py + s - 1, c);
        }
      }
    }
    left += cell;
  }
}

void Graphics::DrawCell16(int x, int y, unsigned char ch, int fg, int bg) {
  const uint8_t* glyph = kFont8x16[ch];
  const uint8_t f = static_cast<uint8_t>(fg & 15);
  const uint8_t b = static_cast<uint8_t>(bg & 15);
  for (int row = 0; row < 16; ++row) {
    const int py = y + row;
    if (py < 0 || py >= kScreenHeight) continue;
    uint8_t* line = pixels.data() + static_cast<std::ptrdiff_t>(py) * kScreenWidth;
    for (int col = 0; col < 8; ++col) {
      const int px = x + col;
      if (px < 0 || px >= kScreenWidth) continue;
      line[px] = (glyph[row] & (0x80 >> col)) ? f : b;
    }
  }
}

void Graphics::ScrollUp(int rows) {
  if (rows <= 0) return;
  if (rows >= kScreenHeight) {
    pixels.fill(0);
    return;
  }
  const size_t moved = static_cast<size_t>(kScreenHeight - rows) * kScreenWidth;
  std::memmove(pixels.data(), pixels.data() + static_cast<size_t>(rows) * kScreenWidth, moved);
  std::memset(pixels.data() + moved, 0, static_cast<size_t>(rows) * kScreenWidth);
}

}  // namespace orb
