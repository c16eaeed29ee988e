// The fast lines, polygon fill, projection, rounding and polar rebuild against
// the reference copies of the code they replaced, on many pseudo-random cases:
// not one pixel or value may differ.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/graphics.h"
#include "reference_raster.h"
#include "services/numeric.h"
#include "support.h"
#include "transform/polar.h"
#include "transform/rotation.h"

namespace orb {
namespace {

using Rng = std::mt19937;

// Both ends are included and lo must not exceed hi. The seeds are fixed, but the standard leaves
// the distribution's algorithm open, so another standard library may draw other cases from the
// same seed.
int Uniform(Rng& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Viewports the painter meets: the whole screen, the scene under the menu bar,
// small ones, one without clipping and a random one.
Viewport RandomViewport(Rng& rng) {
  switch (Uniform(rng, 0, 5)) {
    case 0:
      return {0, 0, kScreenWidth - 1, kScreenHeight - 1, true};
    case 1:
    case 2:
      return {0, 21, kScreenWidth - 1, kScreenHeight - 1, true};
    case 3:
      return {200, 150, 299, 229, true};
    case 4:
      return {100, 80, 499, 379, false};
    default: {
      const int x1 = Uniform(rng, 0, kScreenWidth - 1);
      const int y1 = Uniform(rng, 0, kScreenHeight - 1);
      // The second corner is drawn from the first one onwards, so the viewport is never inverted,
      // though it may be a single pixel wide or high.
      return {x1, y1, Uniform(rng, x1, kScreenWidth - 1), Uniform(rng, y1, kScreenHeight - 1), true};
    }
  }
}

// A coordinate relative to the viewport: mostly on the screen, some just past
// its edges, some anywhere in the 16-bit range, at its ends or beyond them.
int RandomCoordinate(Rng& rng, int extent) {
  constexpr int kEnds[] = {32767,         -32768,         1 << 24, -(1 << 24),
                           (1 << 24) + 1, -(1 << 24) - 1, 1 << 30, -(1 << 30)};
  switch (Uniform(rng, 0, 9)) {
    case 0:
      return Uniform(rng, -32768, 32767);
    case 1:
      // The first draw picks the sign, the second the pair: seven times in eight the 16-bit ends,
      // else one of the three larger pairs. For example 1 + 2 * 2 = 5 picks -(1 << 24) - 1.
      return kEnds[Uniform(rng, 0, 1) + 2 * (Uniform(rng, 0, 7) == 0 ? Uniform(rng, 1, 3) : 0)];
    case 2:
      return Uniform(rng, -100, extent + 100);
    default:
      // Seven draws in ten end here; extent must be at least 1.
      return Uniform(rng, 0, extent - 1);
  }
}

// Two painters on the same picture and state, one fast and one the reference.
class Pair {
 public:
  // Both start from InitGraph, so any later difference comes from the drawing and not from the
  // setup.
  Pair() : fast_(std::make_unique<Graphics>()), ref_(std::make_unique<Graphics>()) {
    fast_->InitGraph();
    ref_->InitGraph();
  }
  Graphics& fast() { return *fast_; }
  Graphics& ref() { return *ref_; }
  // Both painters must get the same viewport and colours before a shape is drawn, or the
  // comparison means nothing; the tests therefore set them through the pair.
  void SetViewport(const Viewport& vp) {
    fast_->viewport = vp;
    ref_->viewport = vp;
  }
  void SetColours(int colour, int fill) {
    fast_->SetColor(colour);
    ref_->SetColor(colour);
    fast_->SetFillStyle(fill);
    ref_->SetFillStyle(fill);
  }
  // Whether absolute rows y1..y2 (held to the screen) are the same in both.
  bool RowsMatch(int64_t y1, int64_t y2) const {
    y1 = std::max<int64_t>(y1, 0);
    y2 = std::min<int64_t>(y2, kScreenHeight - 1);
    // Rows wholly off the screen count as equal. Without this return a shape below the screen
    // would give a negative row count, which turns into a huge size_t.
    if (y1 > y2) return true;
    const size_t from = static_cast<size_t>(y1) * kScreenWidth;
    const size_t bytes = static_cast<size_t>(y2 - y1 + 1) * kScreenWidth;
    // The byte count assumes one byte per pixel.
    return std::memcmp(fast_->pixels.data() + from, ref_->pixels.data() + from, bytes) == 0;
  }
  bool AllMatch() const { return RowsMatch(0, kScreenHeight - 1); }

 private:
  std::unique_ptr<Graphics> fast_;
  std::unique_ptr<Graphics> ref_;
};

TEST(RasterDifferential, LinesMatchTheReference) {
  Rng rng(20240611);
  Pair pair;
  constexpr int kLines = 300000;
  for (int n = 0; n < kLines; ++n) {
    // Each line is followed by a check of only the rows it spans, which keeps the test quick. This
    // full comparison every 4096 lines catches pixels that strayed outside those rows; the picture
    // is not cleared in between.
    if (n % 4096 == 0) {
      ASSERT_TRUE(pair.AllMatch()) << "before line " << n;
      pair.SetViewport(RandomViewport(rng));
    }
    const Viewport& vp = pair.fast().viewport;
    // Viewport edges are inclusive: 200 to 299 is 100 pixels wide.
    const int w = vp.x2 - vp.x1 + 1;
    const int h = vp.y2 - vp.y1 + 1;
    int x1, y1, x2, y2;
    if (n % 8 < 6) {  // short lines, as the outlines of a model's quads are
      x1 = Uniform(rng, -20, w + 20);
      y1 = Uniform(rng, -20, h + 20);
      x2 = x1 + Uniform(rng, -70, 70);
      y2 = y1 + Uniform(rng, -70, 70);
    } else {
      x1 = RandomCoordinate(rng, w);
      y1 = RandomCoordinate(rng, h);
      x2 = RandomCoordinate(rng, w);
      y2 = RandomCoordinate(rng, h);
    }
    pair.SetColours(1 + n % 15, 0);
    pair.fast().Line(x1, y1, x2, y2);
    ref::Line(pair.ref(), x1, y1, x2, y2);
    // Line takes coordinates relative to the viewport while RowsMatch wants absolute rows, hence
    // the added vp.y1.
    const int64_t top = int64_t{std::min(y1, y2)} + vp.y1;
    const int64_t bottom = int64_t{std::max(y1, y2)} + vp.y1;
    ASSERT_TRUE(pair.RowsMatch(top, bottom))
        << "line " << n << " (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") in viewport (" << vp.x1
        << "," << vp.y1 << ")-(" << vp.x2 << "," << vp.y2 << ") clip " << vp.clip;
  }
  // Covers the lines drawn since the last full comparison in the loop.
  EXPECT_TRUE(pair.AllMatch());
}

// A polygon of count corners relative to the viewport, of one of the kinds the
// fill must treat alike: small convex or concave quads, bow-ties, quads that
// cross the clip edges, quads out at the 16-bit limits, wide flat ones, and
// polygons of other corner counts.
std::vector<PolyPoint> RandomPolygon(Rng& rng, int w, int h) {
  // Seven of the sixteen draws are held to 0, so kinds 0 to 2, the small quads, make up nine
  // sixteenths of the polygons and the other kinds one sixteenth each.
  const int kind = std::max(Uniform(rng, -6, 9), 0);
  int count = 4;
  // Kind 9 is half triangles and half polygons of 5 to 40 corners; the other kinds keep four.
  if (kind == 9) count = Uniform(rng, 0, 1) ? 3 : Uniform(rng, 5, 40);
  std::vector<PolyPoint> poly(static_cast<size_t>(count));
  // The centre may lie up to 40 pixels outside the viewport, so small shapes meet the clip edges
  // too.
  const int cx = Uniform(rng, -40, w + 40);
  const int cy = Uniform(rng, -40, h + 40);
  for (PolyPoint& p : poly) {
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case 3:  // about the size of a model's quads, any corner order
        p = {cx + Uniform(rng, -45, 45), cy + Uniform(rng, -45, 45)};
        break;
      case 4:  // large, often past the clip edges
        p = {Uniform(rng, -300, w + 300), Uniform(rng, -300, h + 300)};
        break;
      case 5:  // at or near the 16-bit limits
        p = {RandomCoordinate(rng, w), RandomCoordinate(rng, h)};
        break;
      case 6:  // wide and flat: long runs a row
        p = {cx + Uniform(rng, -9000, 9000), cy + Uniform(rng, -30, 30)};
        break;
      case 7:  // tall
        p = {cx + Uniform(rng, -30, 30), cy + Uniform(rng, -700, 700)};
        break;
      default:
        // Kinds 8 and 9 share this medium spread and differ only in their corner count.
        p = {cx + Uniform(rng, -200, 200), cy + Uniform(rng, -200, 200)};
        break;
    }
  }
  // Replaces the corners drawn above. The first and third edges are the diagonals of the box and
  // cross in its middle, which leaves one triangle on the left and one on the right.
  if (kind == 3) {  // a bow-tie: the corners of a box in crossed order
    const int dx = Uniform(rng, 1, 60);
    const int dy = Uniform(rng, 1, 60);
    poly = {{cx, cy}, {cx + dx, cy + dy}, {cx + dx, cy}, {cx, cy + dy}};
  }
  return poly;
}

TEST(RasterDifferential, FilledPolygonsMatchTheReference) {
  constexpr int kBig = 1 << 24;  // about where the 32-bit edges end
  constexpr int kHuge = 1 << 30;
  // Hand-picked shapes at the limits; they are the first six polygons, so they are all drawn in
  // the first viewport.
  const std::vector<std::vector<PolyPoint>> extremes = {
      {{-kHuge, 0}, {kHuge, 10}, {kHuge, 400}, {-kHuge, 300}},
      {{0, -kHuge}, {10, kHuge}, {600, kHuge}, {300, -kHuge}},
      {{-kBig, -kBig}, {kBig, 5}, {kBig, kBig}, {5, kBig}},
      {{-kBig - 1, 3}, {kBig + 1, 200}, {-kBig - 1, 400}},
      {{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}},
      {{-32768, 100}, {32767, 101}, {-32768, 102}, {32767, 300}},
  };
  Rng rng(7031);
  Pair pair;
  constexpr int kPolygons = 25000;
  for (int n = 0; n < kPolygons; ++n) {
    if (n % 1024 == 0) {
      ASSERT_TRUE(pair.AllMatch()) << "before polygon " << n;
      pair.SetViewport(RandomViewport(rng));
    }
    const Viewport& vp = pair.fast().viewport;
    const std::vector<PolyPoint> poly = n < static_cast<int>(extremes.size())
                                            ? extremes[static_cast<size_t>(n)]
                                            : RandomPolygon(rng, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1);
    // The outline colour changes with every polygon and the fill colour every 15, so 225 polygons
    // in a row go through all pairs of colours 1 to 15. Polygon 16 has outline 2 and fill 2.
    pair.SetColours(1 + n % 15, 1 + (n / 15) % 15);
    pair.fast().FillPoly(poly.data(), static_cast<int>(poly.size()));
    ref::FillPoly(pair.ref(), poly.data(), static_cast<int>(poly.size()));
    // The corners bound the rows the polygon should touch; a pixel outside them is left to the
    // full comparison every 1024 polygons.
    int64_t top = poly[0].y;
    int64_t bottom = poly[0].y;
    for (const PolyPoint& p : poly) {
      top = std::min<int64_t>(top, p.y);
      bottom = std::max<int64_t>(bottom, p.y);
    }
    // A plain if, so that the list of corners is built only when there is a mismatch to report.
    if (!pair.RowsMatch(top + vp.y1, bottom + vp.y1)) {
      std::string corners;
      for (const PolyPoint& p : poly) corners += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
      FAIL() << "polygon " << n << corners << " in viewport (" << vp.x1 << "," << vp.y1 << ")-(" << vp.x2
             << "," << vp.y2 << ") clip " << vp.clip;
    }
  }
  EXPECT_TRUE(pair.AllMatch());
}

// Doubles of every magnitude the program rounds, halves and near-halves, the
// ends of the exact range of the fast rounding, zeros, infinities and NaN.
double RandomReal(Rng& rng) {
  switch (Uniform(rng, 0, 7)) {
    case 0:
      return Uniform(rng, -70000, 70000) + 0.5;
    case 1:
      // The nearest double on either side of a half, such as 2.5 less one step, which must round
      // to 2 and not be taken for a tie.
      return std::nextafter(Uniform(rng, -70000, 70000) + 0.5, Uniform(rng, 0, 1) ? 1e300 : -1e300);
    case 2:
      // Scales a fraction by a power of two, for sizes from far below 1 up to about 2^70, well
      // past the 16-bit range.
      return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), Uniform(rng, -60, 70));
    case 3: {
      // Steps of a half around 2^50 to 2^53. Up to 2^52 a double can still hold a half; from there
      // on every double is whole, so the sum itself rounds and there is nothing left to round off.
      const double edge = std::ldexp(1.0, Uniform(rng, 50, 53)) + Uniform(rng, -4, 4) * 0.5;
      return Uniform(rng, 0, 1) ? edge : -edge;
    }
    case 4: {
      const double specials[] = {0.0,
                                 -0.0,
                                 0.5,
                                 -0.5,
                                 32767.5,
                                 -32768.5,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::denorm_min(),
                                 -std::numeric_limits<double>::max()};
      // The upper bound is the last index of specials; it must follow when an entry is added.
      return specials[Uniform(rng, 0, 10)];
    }
    default:
      return std::uniform_real_distribution<double>(-1e5, 1e5)(rng);
  }
}

TEST(RasterDifferential, RoundingMatchesTheReference) {
  Rng rng(99);
  for (int n = 0; n < 500000; ++n) {
    const double v = RandomReal(rng);
    const double want = ref::RoundHalfEven(v);
    const double got = RoundHalfEven(v);
    // Comparing the bits tells -0.0 from 0.0, which == does not. NaN is let through separately,
    // since its bits may differ between two correct results.
    ASSERT_TRUE(std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want) ||
                (std::isnan(got) && std::isnan(want)))
        << std::hexfloat << v << " gives " << got << ", not " << want;
    ASSERT_EQ(RealTo16(v), ref::RealTo16(v)) << std::hexfloat << v;
    ASSERT_EQ(RealToScreen16(v), ref::RealToScreen16(v)) << std::hexfloat << v;
    // RoundHalfEvenSmall is held to the reference only for non-zero values up to 2^51 in size. NaN
    // and the infinities fail the condition as well.
    if (std::fabs(v) <= 0x1p51 && v != 0) {
      ASSERT_EQ(RoundHalfEvenSmall(v), want) << std::hexfloat << v;
    }
  }
}

// Six draws in eight fall in lo..hi, which must itself fit 16 bits; the others are any 16-bit
// value or one of the two ends.
int16_t RandomField(Rng& rng, int lo, int hi) {
  switch (Uniform(rng, 0, 7)) {
    case 0:
      return static_cast<int16_t>(Uniform(rng, -32768, 32767));
    case 1:
      return static_cast<int16_t>(Uniform(rng, 0, 1) ? 32767 : -32768);
    default:
      return static_cast<int16_t>(Uniform(rng, lo, hi));
  }
}

class RasterDifferentialScene : public test::HeadlessTest {};

// Checks ProjectPoints over a range and ProjectPoint for a single slot against the same reference,
// so the two fast paths must also agree with each other.
TEST_F(RasterDifferentialScene, ProjectedPointsMatchTheReference) {
  Rng rng(4242);
  std::vector<int16_t> xs(kMaxPoints);
  std::vector<int16_t> ys(kMaxPoints);
  for (int round = 0; round < 250; ++round) {
    const int perspective_kind = Uniform(rng, 0, 9);
    // One round in ten has no eye distance or a negative one, and one in ten a field that may be
    // extreme; the rest use ordinary distances.
    Scene.Perspective = perspective_kind == 0   ? static_cast<int16_t>(Uniform(rng, -5, 0))
                        : perspective_kind == 1 ? RandomField(rng, 1, 32767)
                                                : static_cast<int16_t>(Uniform(rng, 1, 2000));
    Scene.VerticalX = RandomField(rng, 0, 639);
    Scene.HorizonY = RandomField(rng, 0, 479);
    // Places a quarter of the points within two units of depth -p. With p = 500 they get z from
    // -502 to -498, so z + p runs from -2 to 2, across zero and the smallest distance in front of
    // the eye.
    const int p = Scene.Perspective;
    for (int m = 1; m <= kMaxPoints; ++m) {
      Scene.PointX[m] = RandomField(rng, -1000, 1700);
      Scene.PointY[m] = RandomField(rng, -1000, 1500);
      // Depths about the eye and the clamp below it, and far ones.
      Scene.PointZ[m] = Uniform(rng, 0, 3) == 0 && p > 0
                            ? static_cast<int16_t>(std::clamp(-p + Uniform(rng, -2, 2), -32768, 32767))
                            : RandomField(rng, -600, 3000);
    }
    // A random first and last slot make the batch start and end anywhere, so its handling of odd
    // lengths and starts is tried too.
    const int first = Uniform(rng, 1, kMaxPoints);
    const int last = Uniform(rng, first, kMaxPoints);
    ProjectPoints(first, last, xs.data(), ys.data());
    for (int m = first; m <= last; ++m) {
      const ScreenPoint want = ref::ProjectPoint(m);
      const ScreenPoint one = ProjectPoint(m);
      // ProjectPoints writes slot first to index 0, not to index first. The buffers hold
      // kMaxPoints entries, enough for the widest range.
      const size_t k = static_cast<size_t>(m - first);
      ASSERT_TRUE(xs[k] == want.x && ys[k] == want.y && one.x == want.x && one.y == want.y)
          << "slot " << m << " (" << Scene.PointX[m] << "," << Scene.PointY[m] << "," << Scene.PointZ[m]
          << ") perspective " << p << " vanishing point (" << Scene.VerticalX << "," << Scene.HorizonY
          << "): reference (" << want.x << "," << want.y << "), all at once (" << xs[k] << "," << ys[k]
          << "), one (" << one.x << "," << one.y << ")";
    }
  }
}

TEST_F(RasterDifferentialScene, PolarRebuildMatchesTheReference) {
  Rng rng(515);
  gfx().InitGraph();
  for (int round = 0; round < 60; ++round) {
    Axle.RotationPlane = static_cast<int16_t>(Uniform(rng, 0, 3));
    Axle.PivotA = RandomField(rng, -500, 800);
    Axle.PivotB = RandomField(rng, -500, 800);
    // PointCount is one more than the number of points in use: 1 means none, 5 and 9 whole groups
    // of four, 2 and 6 a single point over, and kMaxPoints + 1 a full model.
    const int counts[] = {1, 2, 5, 6, 9, Uniform(rng, 1, kMaxPoints + 1), kMaxPoints + 1};
    Scene.PointCount = static_cast<int16_t>(counts[Uniform(rng, 0, 6)]);
    // Every slot gets values, even those past PointCount, and every slot is compared below, so a
    // rebuild that writes too many or too few slots shows up.
    for (int m = 1; m <= kMaxPoints; ++m) {
      Scene.PointX[m] = RandomField(rng, -1000, 1000);
      Scene.PointY[m] = RandomField(rng, -1000, 1000);
      Scene.PointZ[m] = RandomField(rng, -1000, 1000);
      // Radii as the conversion gives them, and now and then far beyond.
      const float huge[] = {3e9f, 1e20f, std::numeric_limits<float>::infinity(), std::nanf("")};
      // One radius in eight is a multiple of 1/8, which a float holds exactly; most others are
      // sevenths, which mostly it cannot.
      Scene.PointRadius[m] = Uniform(rng, 0, 7) == 0
                                 ? std::ldexp(static_cast<float>(Uniform(rng, 0, 1 << 20)), -3)
                             : Uniform(rng, 0, 2999) == 0 ? huge[Uniform(rng, 0, 3)]
                                                          : static_cast<float>(Uniform(rng, 0, 50000)) / 7;
      // Most angles lie within 7 either way in steps of 1/10000; one in eight is a whole number up
      // to 100000 in size.
      Scene.PointAngle[m] = Uniform(rng, 0, 7) == 0 ? static_cast<float>(Uniform(rng, -100000, 100000))
                                                    : static_cast<float>(Uniform(rng, -70000, 70000)) / 1e4f;
    }
    // Both rebuilds overwrite the points in the shared Scene. It is saved first and put back
    // before the second one, so that both start from the same radii, angles and old coordinates.
    const SceneState before = Scene;
    ref::RebuildFromPolar();
    const SceneState want = Scene;
    Scene = before;
    RecomputeFromPolar();
    for (int m = 1; m <= kMaxPoints; ++m) {
      ASSERT_TRUE(Scene.PointX[m] == want.PointX[m] && Scene.PointY[m] == want.PointY[m] &&
                  Scene.PointZ[m] == want.PointZ[m])
          << "plane " << Axle.RotationPlane << " slot " << m << " of " << Scene.PointCount << ": radius "
          << before.PointRadius[m] << " angle " << before.PointAngle[m];
    }
  }
}

// The reference painter run through RedrawScene's steps: clear, project, draw.
void ReferenceRedraw(Graphics& g) {
  g.SetFillStyle(14);
  // With the menu showing, only the viewport is cleared and the rows above it must keep their
  // pixels; otherwise the whole screen goes.
  if (Scene.MenuVisible) {
    g.ClearViewPort();
  } else {
    g.ClearDevice();
  }
  int fill = 1;
  // A quad is drawn when its first slot is below PointCount, even if its other corners are not: a
  // count of 6 draws slots 1 to 4 and 5 to 8. The second bound keeps s + 3 within kMaxPoints.
  for (int s = 1; s < Scene.PointCount && s <= kMaxPoints - 3; s += 4) {
    ScreenPoint c[4];
    for (int k = 0; k < 4; ++k) c[k] = ref::ProjectPoint(s + k);
    if (!Scene.TexturesOn) {
      ref::Line(g, c[0].x, c[0].y, c[1].x, c[1].y);
      ref::Line(g, c[1].x, c[1].y, c[2].x, c[2].y);
      ref::Line(g, c[2].x, c[2].y, c[3].x, c[3].y);
      ref::Line(g, c[0].x, c[0].y, c[3].x, c[3].y);
    } else {
      g.SetFillStyle(fill);
      // Quads alternate between fills 1 and 9, and each redraw starts again at 1.
      fill = fill == 9 ? 1 : 9;
      const PolyPoint corners[4] = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}};
      ref::FillPoly(g, corners, 4);
    }
  }
}

TEST_F(RasterDifferentialScene, RedrawMatchesTheReferencePainter) {
  Rng rng(8086);
  auto want = std::make_unique<Graphics>();
  for (int round = 0; round < 24; ++round) {
    // The first four rounds go through all four combinations of textures and menu, and they are
    // also the ones with a full model.
    Scene.TexturesOn = round % 2 == 1;
    Scene.MenuVisible = round % 3 != 0;
    Scene.Perspective = static_cast<int16_t>(Uniform(rng, 1, 1000));
    Scene.PointCount = static_cast<int16_t>(round < 4 ? kMaxPoints + 1 : Uniform(rng, 1, kMaxPoints + 1));
    for (int m = 1; m <= kMaxPoints; ++m) {
      // Quads are scattered by their number while their corners stay within 60 pixels of each
      // other before projection: quad 1 has x from 7 to 67 and y from 23 to 83. Some start beyond
      // the screen edges.
      const int quad = (m - 1) / 4;
      Scene.PointX[m] = static_cast<int16_t>((quad * 37) % 700 - 30 + Uniform(rng, 0, 60));
      Scene.PointY[m] = static_cast<int16_t>((quad * 53) % 520 - 30 + Uniform(rng, 0, 60));
      Scene.PointZ[m] = RandomField(rng, -300, 600);
    }
    // The picture, viewport and colour are prepared once and then copied to want, so both painters
    // start from the same state.
    gfx().InitGraph();
    gfx().SetColor(1 + round % 15);
    gfx().SetViewPort(0, 21, kScreenWidth - 1, kScreenHeight - 1, true);
    gfx().PutPixel(5, -10, 13);  // in the menu bar
    *want = gfx();
    RedrawScene();
    ReferenceRedraw(*want);
    ASSERT_EQ(gfx().pixels, want->pixels) << "round " << round;
    // The fill colour left behind is part of the result, since later drawing would pick it up.
    EXPECT_EQ(gfx().fill_color, want->fill_color) << "round " << round;
    if (Scene.PointCount > 1) {
      // The first slot of the last quad drawn. A count of 10 gives 4 * (8 / 4) + 1 = 9, a count of
      // 9 gives 5; the cap at kMaxPoints - 2 matches the second bound of the loop in
      // ReferenceRedraw.
      const int last = 4 * ((std::min<int>(Scene.PointCount, kMaxPoints - 2) - 2) / 4) + 1;
      for (int k = 0; k < 4; ++k) {
        const ScreenPoint c = ref::ProjectPoint(last + k);
        // RedrawScene leaves the screen corners of its last quad in QuadX and QuadY, which count
        // from 1.
        EXPECT_EQ(Scene.QuadX[k + 1], c.x) << "round " << round;
        EXPECT_EQ(Scene.QuadY[k + 1], c.y) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace orb
