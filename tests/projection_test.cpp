/*
 * Checks rounding to 16-bit values and the perspective projection of single points against results
 * worked out by hand. The projection tests write slot 1 of the shared Scene and read it back
 * through ProjectPoint. What a test does not set itself, such as the vanishing point, comes from
 * the fixture.
 */
#include <gtest/gtest.h>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "services/numeric.h"
#include "support.h"

namespace orb {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in, out;
  };
  for (Case c : {Case{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999, 2},
                 {2.5001, 3},
                 {-3.7, -4},
                 {419.5004, 420},
                 {7, 7}}) {
    // The -0.5 case passes for 0.0 and -0.0 alike, since the two compare equal.
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  }
  EXPECT_EQ(RealTo16(32768.0), -32768);   // a 16-bit field wraps
  EXPECT_EQ(RealToScreen16(1e9), 32767);  // a screen coordinate is held in range
  EXPECT_EQ(RealToScreen16(-1e9), -32768);
}

class ProjectionTest : public test::HeadlessTest {};

TEST_F(ProjectionTest, PointsLandWhereThePerspectiveRuleSays) {
  struct Case {
    int x, y, z;
    int sx, sy;
  };
  // Perspective 500, vanishing point (320, 220).
  for (Case c : {Case{100, 50, 0, 100, 50},
                 {0, 220, 500, 160, 220},
                 {321, 220, 1000, 320, 220},
                 {420, 320, 500, 370, 270},
                 {330, 230, -250, 340, 240}}) {
    Scene.PointX[1] = static_cast<int16_t>(c.x);
    Scene.PointY[1] = static_cast<int16_t>(c.y);
    Scene.PointZ[1] = static_cast<int16_t>(c.z);
    // An offset from the vanishing point is scaled by 500 / (500 + z): x 420 at depth 500 gives
    // 320 + 100 * 500 / 1000 = 370.
    ScreenPoint p = ProjectPoint(1);
    EXPECT_EQ(p.x, c.sx) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(p.y, c.sy) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(ProjectionTest, DepthAtOrBehindTheEyeIsDrawnOneUnitInFront) {
  Scene.PointX[1] = 321;
  Scene.PointY[1] = 221;
  // 500 - 499 leaves a distance of 1, so an offset of 1 grows to 500.
  Scene.PointZ[1] = -499;
  const ScreenPoint clamp = ProjectPoint(1);
  EXPECT_EQ(clamp.x, 320 + 500);
  EXPECT_EQ(clamp.y, 220 + 500);
  for (int z : {-500, -501, -32768}) {
    Scene.PointZ[1] = static_cast<int16_t>(z);
    EXPECT_EQ(ProjectPoint(1).x, clamp.x) << z;
    EXPECT_EQ(ProjectPoint(1).y, clamp.y) << z;
  }
  // Far outside the 16-bit range: held at its edge.
  Scene.PointX[1] = 30000;
  // z is still -32768 here, so the offset 29680 is multiplied by 500 before the result is held.
  EXPECT_EQ(ProjectPoint(1).x, 32767);
}

TEST_F(ProjectionTest, NoEyeDistanceDrawsPointsWhereTheyStand) {
  Scene.Perspective = 0;
  Scene.PointX[1] = 10;
  Scene.PointY[1] = 20;
  Scene.PointZ[1] = 300;
  EXPECT_EQ(ProjectPoint(1).x, 10);
  EXPECT_EQ(ProjectPoint(1).y, 20);
}

}  // namespace
}  // namespace orb
