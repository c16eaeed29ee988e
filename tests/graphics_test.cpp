/*
 * Draws lines, bars, polygons, text and character cells into a picture in memory and compares the
 * pixels with simple reference versions written here. The references ignore speed and clipping:
 * they work out the whole shape in screen coordinates, and the test then keeps what falls inside
 * the clip rectangle. The polygon check takes its outline from Line, so it relies on the line
 * tests holding. The last tests follow the picture onward, through the palette that Render gives
 * and out to a PNG file and back.
 */
#include "machine/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/font.h"
#include "machine/screen.h"
#include "platform/platform.h"
#include "platform/png_writer.h"

namespace orb {
namespace {

using Picture = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// On the heap because the pixel array alone takes 640 * 480 bytes. InitGraph leaves the screen
// blank, the viewport at full screen with clipping on, and both the drawing and fill colours at
// 15.
std::unique_ptr<Graphics> NewGraphics() {
  auto g = std::make_unique<Graphics>();
  g->InitGraph();
  return g;
}

// Pixels lie row by row from the top left. Nothing is range-checked here, so callers must test x
// and y against a rectangle within the screen first.
size_t Index(int64_t x, int64_t y) {
  return static_cast<size_t>(y * kScreenWidth + x);
}

// Both corners belong to the rectangle, as they do for a viewport, so {0, 0, 639, 479} is the
// whole screen.
struct Rect {
  int x1, y1, x2, y2;
  bool Contains(int64_t x, int64_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Textbook Bresenham, stepping every pixel from the first end to the second.
template <typename PlotFn>
void ReferenceLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, PlotFn plot) {
  const int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int64_t sx = x2 < x1 ? -1 : 1;
  const int64_t sy = y2 < y1 ? -1 : 1;
  int64_t x = x1;
  int64_t y = y1;
  if (dx >= dy) {
    // A tie, where e is 0, does not step to the side, so the pixels depend on the direction: (0,0)
    // to (2,1) passes through (1,0), but (2,1) to (0,0) passes through (1,1). Line has to agree on
    // this as well.
    int64_t e = 2 * dy - dx;
    for (int64_t i = 0; i <= dx; ++i, x += sx) {
      plot(x, y);
      if (e > 0) {
        y += sy;
        e -= 2 * dx;
      }
      e += 2 * dy;
    }
  } else {
    int64_t e = 2 * dx - dy;
    for (int64_t i = 0; i <= dy; ++i, y += sy) {
      plot(x, y);
      if (e > 0) {
        x += sx;
        e -= 2 * dy;
      }
      e += 2 * dx;
    }
  }
}

struct Segment {
  int x1, y1, x2, y2;
};

struct ViewportCase {
  int x1, y1, x2, y2;
  bool clip;
};

// Draws the segment in the viewport of g (all colour 0 before and after) and
// compares the whole picture with the reference line's pixels that fall inside
// the clip rectangle.  Returns how many pixels the reference put inside.
int ExpectLineMatchesReference(Graphics& g, const Segment& s, const ViewportCase& vp, uint8_t c) {
  g.SetViewPort(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip);
  // The colour must not be 0, or the line could not be told from the blank screen.
  g.SetColor(c);
  g.Line(s.x1, s.y1, s.x2, s.y2);

  // With clipping off, the viewport only shifts the coordinates and the screen's edges are what
  // cuts the line.
  const Rect clip =
      vp.clip ? Rect{vp.x1, vp.y1, vp.x2, vp.y2} : Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  int inside = 0;
  int missing = 0;
  ReferenceLine(int64_t{s.x1} + vp.x1, int64_t{s.y1} + vp.y1, int64_t{s.x2} + vp.x1, int64_t{s.y2} + vp.y1,
                [&](int64_t x, int64_t y) {
                  if (!clip.Contains(x, y)) return;
                  ++inside;
                  // Each reference pixel is erased once it is counted. That works because the
                  // reference advances along its longer axis at every step and so never plots a
                  // pixel twice; a second visit would find 0 and count as missing.
                  missing += g.pixels[Index(x, y)] != c;
                  g.pixels[Index(x, y)] = 0;
                });
  // With the reference pixels taken away, nothing may be left.
  static const Picture kBlank{};
  const bool extra = std::memcmp(g.pixels.data(), kBlank.data(), kBlank.size()) != 0;
  EXPECT_TRUE(missing == 0 && !extra)
      << "line (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") in viewport (" << vp.x1 << ","
      << vp.y1 << ")-(" << vp.x2 << "," << vp.y2 << ") clip " << vp.clip << ": " << missing
      << " reference pixels missing, extra pixels " << extra;
  // Gives the next segment a blank screen even if this one left extra pixels behind.
  g.ClearDevice();
  return inside;
}

TEST(GraphicsLine, DrawsBothEndpointsInEveryDirection) {
  const Segment cases[] = {{10, 10, 50, 20}, {50, 20, 10, 10}, {10, 10, 20, 50}, {20, 50, 10, 10},
                           {10, 50, 50, 40}, {50, 40, 10, 50}, {10, 50, 20, 10}, {20, 10, 10, 50},
                           {10, 10, 40, 40}, {40, 10, 10, 40}, {10, 30, 60, 30}, {30, 10, 30, 60},
                           {7, 7, 7, 7}};
  for (const Segment& s : cases) {
    auto g = NewGraphics();
    g->SetColor(9);
    g->Line(s.x1, s.y1, s.x2, s.y2);
    EXPECT_EQ(g->At(s.x1, s.y1), 9);
    EXPECT_EQ(g->At(s.x2, s.y2), 9);
    // One pixel for each step along the longer axis, plus the first: (10,10)-(50,20) lights 41
    // pixels and the single point (7,7) lights 1.
    const int length = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1)) + 1;
    int lit = 0;
    for (uint8_t p : g->pixels) lit += p == 9;
    EXPECT_EQ(lit, length) << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
  }
}

TEST(GraphicsLine, ClippedLineKeepsTheUnclippedPixels) {
  const Segment cases[] = {
      {10, 10, 300, 40},    {300, 40, 10, 10},      {10, 10, 40, 290},      {-50, -30, 450, 320},
      {450, 320, -50, -30}, {-1000, 17, 1000, 123}, {17, -1000, 123, 1000}, {-7, 5, 500, 258},
      {399, -3, -2, 300},   {-100, -100, -10, 400}, {-20, 150, 420, 150},   {200, -20, 200, 320},
      {5, 5, 5, 5},         {-5, -5, -5, -5},       {0, 0, 399, 299},       {-3, 299, 401, -2},
  };
  // The first two viewports are 400 by 300 with their corner at (100, 80). A clipped segment keeps
  // local columns 0 to 399 and rows 0 to 299. The point (-5, -5) lands on (95, 75), so of these
  // three viewports only the unclipped one shows it.
  const ViewportCase viewports[] = {
      {100, 80, 499, 379, true}, {100, 80, 499, 379, false}, {0, 0, 639, 479, true}};
  auto g = NewGraphics();
  int total = 0;
  for (const ViewportCase& vp : viewports) {
    for (const Segment& s : cases) total += ExpectLineMatchesReference(*g, s, vp, 13);
  }
  // Guards against a run in which every segment missed the clip rectangle, where the comparison
  // would pass without having compared a lit pixel.
  EXPECT_GT(total, 0);
}

TEST(GraphicsLine, HugeCoordinatesMatchTheReference) {
  // The differences between ends reach 65534, which is past 16 bits, and the product of two such
  // differences is past 32 bits, so arithmetic in narrow integers would go wrong here. A clipped
  // line must also keep the steps of the full line: restarting it from a rounded point on the
  // border would shift pixels.
  const Segment cases[] = {
      {-32767, -32767, 32767, 32767}, {-32767, 150, 32767, 151},      {32767, -20000, -32767, 20000},
      {5, -32767, 7, 32767},          {-32767, 32767, 32767, -32767}, {-32767, -32767, -32767, 32767},
      {-32000, 240, 700, 239},        {320, 32767, 321, -32767},      {-30001, -29999, 30001, 30003},
  };
  const ViewportCase viewports[] = {
      {0, 0, 639, 479, true}, {150, 120, 449, 339, true}, {150, 120, 449, 339, false}};
  auto g = NewGraphics();
  for (const ViewportCase& vp : viewports) {
    int total = 0;
    for (const Segment& s : cases) total += ExpectLineMatchesReference(*g, s, vp, 11);
    EXPECT_GT(total, 0);
  }
}

TEST(GraphicsLine, PseudoRandomSegmentsMatchTheReference) {
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    // Unsigned arithmetic wraps, and the fixed seed gives the same segments in every run, so a
    // failure can be repeated. The low 8 bits are dropped because they repeat after short periods.
    // The result lies in -range to range: a range of 300 gives 601 values.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
  };
  const ViewportCase vp{200, 150, 299, 229, true};
  auto g = NewGraphics();
  int total = 0;
  for (int n = 0; n < 3000; ++n) {
    // Every third segment may start and end far outside the 100 by 80 viewport; the others stay
    // closer, so that more of them cross it.
    const int range = n % 3 == 0 ? 3000 : 300;
    total += ExpectLineMatchesReference(*g, {next(range), next(range), next(range), next(range)}, vp, 5);
    if (HasFailure()) break;
  }
  EXPECT_GT(total, 0);
}

TEST(GraphicsViewport, CoordinatesAreRelativeAndClipped) {
  auto g = NewGraphics();
  g->SetViewPort(100, 50, 199, 149, true);
  g->SetColor(4);
  g->Line(-20, 10, 300, 10);
  // Local row 10 is screen row 60, and only the viewport's own columns may be lit.
  for (int x = 0; x < kScreenWidth; ++x) EXPECT_EQ(g->At(x, 60), (x >= 100 && x <= 199) ? 4 : 0) << x;
  g->PutPixel(0, 0, 12);
  g->PutPixel(-1, 0, 12);
  g->PutPixel(100, 0, 12);
  // Only the low four bits of the colour are kept: 0x1C is stored as 12.
  g->PutPixel(5, 5, 0x1C);
  EXPECT_EQ(g->At(100, 50), 12);
  EXPECT_EQ(g->At(99, 50), 0);
  EXPECT_EQ(g->At(200, 50), 0);
  EXPECT_EQ(g->At(105, 55), 12);

  g->SetViewPort(100, 50, 199, 149, false);
  // The corner still shifts the coordinates with clipping off, so local column -1 is screen column
  // 99, which can now be drawn.
  g->PutPixel(-1, 0, 9);
  EXPECT_EQ(g->At(99, 50), 9);
  g->SetColor(2);
  g->Line(-5000, 100, 5000, 100);
  for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(g->At(x, 150), 2) << x;
}

TEST(GraphicsViewport, ClearViewPortClearsOnlyTheViewport) {
  auto g = NewGraphics();
  g->SetFillStyle(6);
  g->Bar(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  g->SetViewPort(10, 20, 29, 59, true);
  g->ClearViewPort();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= 10 && x <= 29 && y >= 20 && y <= 59;
      ASSERT_EQ(g->At(x, y), inside ? 0 : 6) << x << "," << y;
    }
  }
  // Unlike ClearViewPort, this blanks the whole screen although the small viewport is still set.
  g->ClearDevice();
  for (uint8_t p : g->pixels) ASSERT_EQ(p, 0);
}

TEST(GraphicsBar, FillsTheSameRectangleWhateverTheCornerOrder) {
  const Segment corners[] = {{10, 20, 30, 40}, {30, 40, 10, 20}, {30, 20, 10, 40}, {10, 40, 30, 20}};
  for (const Segment& s : corners) {
    auto g = NewGraphics();
    g->SetViewPort(5, 7, 600, 400, true);
    g->SetFillStyle(3);
    g->Bar(s.x1, s.y1, s.x2, s.y2);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // The viewport's corner (5, 7) moves columns 10 to 30 to 15 to 35, and rows 20 to 40 to 27
        // to 47, with both ends filled.
        const bool inside = x >= 15 && x <= 35 && y >= 27 && y <= 47;
        ASSERT_EQ(g->At(x, y), inside ? 3 : 0) << x << "," << y;
      }
    }
  }
}

TEST(GraphicsBar, IsClippedToTheViewport) {
  auto g = NewGraphics();
  g->SetViewPort(50, 60, 149, 139, true);
  g->SetFillStyle(10);
  g->Bar(-30000, -30000, 30000, 30000);
  int lit = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (g->At(x, y) == 0) continue;
      ++lit;
      EXPECT_TRUE(x >= 50 && x <= 149 && y >= 60 && y <= 139) << x << "," << y;
    }
  }
  EXPECT_EQ(lit, 100 * 80);
}

// Even-odd crossing test at pixel centre (px, py), exact in integers.
bool ReferenceInside(const std::vector<PolyPoint>& poly, int64_t px, int64_t py) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    int64_t xa = poly[i].x, ya = poly[i].y;
    int64_t xb = poly[(i + 1) % n].x, yb = poly[(i + 1) % n].y;
    // An edge counts only if exactly one of its ends lies below the row. A corner on the row that
    // joins a falling edge to another falling edge is therefore counted once, not twice, and
    // horizontal edges are skipped, so yb - ya is never 0 further down.
    if ((ya > py) == (yb > py)) continue;
    // With the upper end first, yb - ya is positive and the comparison can be multiplied out
    // without turning its sign. For (105, 120) and the edge (100,100)-(140,140) it reads 5 * 40 <
    // 20 * 40, so the crossing at column 120 lies to the right.
    if (ya > yb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    // Crossing strictly right of the centre.
    if ((px - xa) * (yb - ya) < (py - ya) * (xb - xa)) inside = !inside;
  }
  return inside;
}

// Fills the polygon in a full-screen viewport and checks: outline pixels are
// the outline colour, every other pixel is the fill colour exactly where the
// even-odd rule puts its centre inside.
void ExpectPolygonMatchesReference(const std::vector<PolyPoint>& poly) {
  SCOPED_TRACE(::testing::Message() << "polygon of " << poly.size() << " points, first " << poly[0].x << ","
                                    << poly[0].y);
  auto g = NewGraphics();
  g->SetColor(14);
  g->SetFillStyle(2);
  g->FillPoly(poly.data(), static_cast<int>(poly.size()));

  // The expected outline is drawn apart, in any colour but 0, from each point to the next and from
  // the last back to the first. The direction matters because Line breaks ties by it.
  auto outline = NewGraphics();
  outline->SetColor(1);
  for (size_t i = 0; i < poly.size(); ++i) {
    const PolyPoint& a = poly[i];
    const PolyPoint& b = poly[(i + 1) % poly.size()];
    outline->Line(a.x, a.y, b.x, b.y);
  }
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t want = outline->At(x, y) ? 14 : ReferenceInside(poly, x, y) ? 2 : 0;
      // The count takes in every wrong pixel, but only the first five are reported, so a badly
      // filled polygon does not flood the output.
      if (g->At(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{g->At(x, y)};
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(GraphicsFillPoly, MatchesTheEvenOddRule) {
  const std::vector<std::vector<PolyPoint>> polygons = {
      {{100, 100}, {140, 140}, {140, 100}, {100, 140}},                      // bow-tie
      {{300, 50}, {359, 231}, {205, 119}, {395, 119}, {241, 231}},           // pentagram
      {{10, 10}, {200, 30}, {60, 60}, {190, 200}, {20, 150}},                // concave
      {{50, 400}, {50, 400}, {300, 300}, {600, 470}},                        // repeated vertex
      {{100, 100}, {200, 150}, {300, 200}, {150, 125}},                      // zero area
      {{400, 300}, {400, 300}, {400, 300}},                                  // single point
      {{-30000, -30000}, {30000, -29000}, {31000, 30000}, {-29000, 31000}},  // huge, covers all
      {{-32000, 10}, {32000, 470}, {32000, 10}, {-32000, 470}},              // huge bow-tie
      {{-32767, 240}, {32767, 241}, {320, 242}},                             // huge sliver
  };
  for (const auto& poly : polygons) ExpectPolygonMatchesReference(poly);
}

TEST(GraphicsFillPoly, BowTieFillsTwoTrianglesWithTheOutlineOnTop) {
  auto g = NewGraphics();
  g->SetViewPort(100, 100, 300, 300, true);
  g->SetColor(14);
  g->SetFillStyle(2);
  const PolyPoint bow_tie[] = {{0, 0}, {40, 40}, {40, 0}, {0, 40}};
  g->FillPoly(bow_tie, 4);
  EXPECT_EQ(g->At(105, 120), 2);  // left triangle
  EXPECT_EQ(g->At(135, 120), 2);  // right triangle
  EXPECT_EQ(g->At(120, 105), 0);  // between the crossing edges: outside
  EXPECT_EQ(g->At(120, 135), 0);
  EXPECT_EQ(g->At(100, 120), 14);  // outline
  EXPECT_EQ(g->At(140, 120), 14);
  EXPECT_EQ(g->At(110, 110), 14);
  EXPECT_EQ(g->At(99, 120), 0);

  // Even-odd: the centre of a pentagram is crossed twice, so it stays empty.
  auto star = NewGraphics();
  star->SetColor(4);
  star->SetFillStyle(7);
  const PolyPoint pentagram[] = {{300, 50}, {359, 231}, {205, 119}, {395, 119}, {241, 231}};
  star->FillPoly(pentagram, 5);
  EXPECT_EQ(star->At(300, 160), 0);
  EXPECT_EQ(star->At(300, 80), 7);
  EXPECT_EQ(star->At(300, 50), 4);
}

TEST(GraphicsFillPoly, IsClippedToTheViewport) {
  auto g = NewGraphics();
  g->SetViewPort(200, 100, 299, 179, true);
  g->SetColor(4);
  g->SetFillStyle(12);
  // The quad surrounds the viewport and none of its edges crosses it, so the fill colour must
  // cover all of it and the outline colour 4 must not appear.
  const PolyPoint quad[] = {{-500, -400}, {900, -300}, {800, 700}, {-450, 650}};
  g->FillPoly(quad, 4);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= 200 && x <= 299 && y >= 100 && y <= 179;
      ASSERT_EQ(g->At(x, y), inside ? 12 : 0) << x << "," << y;
    }
  }
}

struct TextCase {
  int size;   // as passed to SetTextStyle
  int scale;  // pixels a font bit
  Rect viewport;
  int x, y;
};

TEST(GraphicsText, DrawsScaledGlyphsClippedAndTransparent) {
  // Size 0 draws like size 1. The fourth case is 96 by 32 pixels from (600, 450) and runs off the
  // right and bottom of the screen. The last starts at screen (47, 45) and is cut by its small
  // viewport on the left, top and right.
  const TextCase cases[] = {
      {1, 1, {0, 0, 639, 479}, 20, 30},   {2, 2, {0, 0, 639, 479}, 20, 30}, {0, 1, {0, 0, 639, 479}, 5, 6},
      {4, 4, {0, 0, 639, 479}, 600, 450}, {2, 2, {50, 50, 70, 62}, -3, -5},
  };
  const std::string text = "A#g";
  for (const TextCase& tc : cases) {
    auto g = NewGraphics();
    // A background other than 0 shows whether the clear bits of a glyph leave the pixels under
    // them alone.
    g->SetFillStyle(1);
    g->Bar(0, 0, kScreenWidth - 1, kScreenHeight - 1);
    g->SetViewPort(tc.viewport.x1, tc.viewport.y1, tc.viewport.x2, tc.viewport.y2, true);
    g->SetTextStyle(0, 0, tc.size);
    g->SetColor(14);
    g->OutTextXY(tc.x, tc.y, text);
    const int s = tc.scale;
    const int left = tc.x + tc.viewport.x1;
    const int top = tc.y + tc.viewport.y1;
    int lit = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        bool bit = false;
        const int rx = x - left;
        const int ry = y - top;
        if (rx >= 0 && ry >= 0 && ry < 8 * s && rx < 8 * s * static_cast<int>(text.size())) {
          // At scale 2 a glyph is 16 pixels wide, so rx = 19 falls in character 19 / 16 = 1, at
          // font column 3 / 2 = 1, whose mask is 0x40. The cast keeps the font index from going
          // negative for characters above 127.
          const auto ch = static_cast<unsigned char>(text[static_cast<size_t>(rx / (8 * s))]);
          bit = kFont8x8[ch][ry / s] & (0x80 >> (rx % (8 * s) / s));
        }
        const bool drawn = bit && tc.viewport.Contains(x, y);
        lit += drawn;
        ASSERT_EQ(g->At(x, y), drawn ? 14 : 1) << "size " << tc.size << " at " << x << "," << y;
      }
    }
    EXPECT_GT(lit, 0);
  }
}

TEST(GraphicsState, InitGraphRestoresTheDefaults) {
  auto g = std::make_unique<Graphics>();
  // Each setting is first moved off its default, so that the checks below can only pass if
  // InitGraph puts it back.
  g->pixels.fill(9);
  g->SetColor(3);
  g->SetBkColor(4);
  g->SetFillStyle(5);
  g->SetTextStyle(0, 1, 3);
  g->SetViewPort(10, 10, 20, 20, false);
  g->InitGraph();
  for (uint8_t p : g->pixels) ASSERT_EQ(p, 0);
  EXPECT_EQ(g->color, 15);
  EXPECT_EQ(g->bk_color, 0);
  EXPECT_EQ(g->fill_color, 15);
  EXPECT_EQ(g->text_size, 1);
  EXPECT_EQ(g->text_direction, 0);
  EXPECT_EQ(g->viewport.x1, 0);
  EXPECT_EQ(g->viewport.y2, kScreenHeight - 1);
  EXPECT_TRUE(g->viewport.clip);
  // A size above 4 is held at 4.
  g->SetTextStyle(0, 0, 9);
  EXPECT_EQ(g->text_size, 4);
}

TEST(GraphicsCells, DrawCell16AndScrollUp) {
  constexpr unsigned char kW = 'W';
  auto g = NewGraphics();
  g->SetViewPort(300, 300, 310, 310, true);  // cells ignore the viewport
  // Unlike OutTextXY, a cell is opaque: its set bits get colour 12 and its clear bits colour 3.
  g->DrawCell16(8, 32, kW, 12, 3);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      const bool bit = kFont8x16[kW][r] & (0x80 >> c);
      ASSERT_EQ(g->At(8 + c, 32 + r), bit ? 12 : 3);
    }
  }
  // Only 4 columns and 10 rows of this cell fit on the screen.
  g->DrawCell16(636, 470, kW, 12, 3);  // partly off screen: no crash, visible part drawn
  EXPECT_EQ(g->At(636, 470), (kFont8x16[kW][0] & 0x80) ? 12 : 3);

  g->ScrollUp(16);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      const bool bit = kFont8x16[kW][r] & (0x80 >> c);
      ASSERT_EQ(g->At(8 + c, 16 + r), bit ? 12 : 3);
    }
  }
  // The rows that scrolled in at the bottom are blank. The cut-off cell moved from row 470 to row
  // 454, so it ends above them.
  for (int y = kScreenHeight - 16; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(g->At(x, y), 0);
  }
}

TEST(ScreenRender, BackgroundColourChangesOnlyThePalette) {
  auto screen = std::make_unique<Screen>();
  screen->gfx.PutPixel(3, 4, 0);
  screen->gfx.PutPixel(5, 6, 9);
  const Picture before = screen->gfx.pixels;
  screen->gfx.SetBkColor(1);
  EXPECT_EQ(screen->gfx.pixels, before);
  auto out = std::make_unique<Picture>();
  std::array<Rgb, 16> palette{};
  screen->Render(*out, palette);
  EXPECT_EQ(*out, before);
  // Entry 0 now holds the standard colour 1, blue, while pixels of value 0 keep that value.
  // Changing the background thus recolours them without redrawing.
  EXPECT_EQ(palette[0].r, 0x00);
  EXPECT_EQ(palette[0].g, 0x00);
  EXPECT_EQ(palette[0].b, 0xAA);
  for (size_t i = 1; i < 16; ++i) {
    EXPECT_EQ(palette[i].r, kStandardPalette[i].r);
    EXPECT_EQ(palette[i].g, kStandardPalette[i].g);
    EXPECT_EQ(palette[i].b, kStandardPalette[i].b);
  }
  EXPECT_EQ(kStandardPalette[6].g, 0x55);  // brown, not dark yellow
}

// Answers the keyboard, clock, sound and mouse calls with nothing, so that a test can use the
// screen and the WriteScreenshot it inherits.
class StillPlatform : public Platform {
 public:
  int ReadKey() override { return 0; }
  bool KeyPressed() override { return false; }
  ClockTime ReadClock() override { return {}; }
  void Sound(unsigned) override {}
  void NoSound() override {}
  int ToneCount() const override { return 0; }
  void MouseInterrupt(MouseRegs&) override {}
};

TEST(Screenshot, RoundTripsThroughAPalettedPng) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "orb_painter_png";
  fs::create_directories(dir);
  const std::string path = (dir / "shot.png").string();

  auto platform = std::make_unique<StillPlatform>();
  Graphics& g = platform->screen.gfx;
  // Sixteen stripes of 40 pixels fill the 640 columns, so each palette index occurs in the file.
  for (int i = 0; i < 16; ++i) {
    g.SetFillStyle(i);
    g.Bar(i * 40, 0, i * 40 + 39, 479);
  }
  g.SetColor(15);
  // The stripes look the same upside down; the diagonal makes a picture with its rows in the wrong
  // order differ.
  g.Line(0, 479, 639, 0);
  // Moves palette entry 0 off its standard value, so the file must carry the rendered palette and
  // not the standard one.
  g.SetBkColor(5);
  ASSERT_TRUE(platform->WriteScreenshot(path));
  // No temporary file may remain beside a screenshot that was written.
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  std::array<Rgb, 16> palette{};
  ASSERT_TRUE(ReadPalettedPng(path, pixels, w, h, palette));
  ASSERT_EQ(w, kScreenWidth);
  ASSERT_EQ(h, kScreenHeight);
  auto rendered = std::make_unique<Picture>();
  std::array<Rgb, 16> want{};
  platform->screen.Render(*rendered, want);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), rendered->begin()));
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(palette[i].r, want[i].r) << i;
    EXPECT_EQ(palette[i].g, want[i].g) << i;
    EXPECT_EQ(palette[i].b, want[i].b) << i;
  }

  // A folder that does not exist makes the write return false, and a missing file does the same
  // for the read.
  EXPECT_FALSE(platform->WriteScreenshot((dir / "no-such-dir" / "shot.png").string()));
  EXPECT_FALSE(ReadPalettedPng((dir / "missing.png").string(), pixels, w, h, palette));
  {
    std::FILE* f = std::fopen((dir / "bad.png").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a png", f);
    // Closing flushes the text to the disk, which has to happen before the reader opens the file.
    std::fclose(f);
  }
  EXPECT_FALSE(ReadPalettedPng((dir / "bad.png").string(), pixels, w, h, palette));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orb
