/*
 * Checks the turning of points about an axle, from the choice of plane to the rebuilt coordinates.
 * SelectAxle puts a plane and a pivot into Axle, PolarOfPoint or CalculateAngles derives radius
 * and angle from the coordinates, AddAngleToAll changes the angles, and RecomputeFromPolar turns
 * them back into coordinates. The steps share the global Scene, Axle and Objects, so their order
 * matters: the axle before the polar form, the polar form before a turn. Point slots count from 1,
 * and PointCount is one more than the number of points.
 */
#include "transform/polar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "support.h"
#include "transform/rotation.h"

namespace orb {
namespace {

constexpr double kPi = std::numbers::pi;

class PolarTest : public test::HeadlessTest {};

TEST_F(PolarTest, SelectAxleTakesTheLastZeroOfTheThree) {
  struct Case {
    int16_t o1, o2, o3;
    int plane, a, b;
  };
  // The place of the zero picks the plane, and the other two numbers become the pivot in that
  // plane's order: plane 1 is (x, z), plane 2 is (z, y), plane 3 is (x, y). So 0, 240, -500 gives
  // plane 2 with the pivot -500, 240. With 0, 0, 5 the second zero outranks the first: plane 1
  // with 0, 5.
  for (Case c : {Case{320, 0, -500, 1, 320, -500},
                 {0, 240, -500, 2, -500, 240},
                 {320, 240, 0, 3, 320, 240},
                 {0, 0, 5, 1, 0, 5},
                 {0, 0, 0, 3, 0, 0},
                 {0, 7, 0, 3, 0, 7}}) {
    // Without the reset a case could pass on what the one before it left behind.
    Axle = AxleState{};
    SelectAxle(c.o1, c.o2, c.o3);
    EXPECT_EQ(Axle.RotationPlane, c.plane) << c.o1 << " " << c.o2 << " " << c.o3;
    EXPECT_EQ(Axle.PivotA, c.a) << c.o1 << " " << c.o2 << " " << c.o3;
    EXPECT_EQ(Axle.PivotB, c.b) << c.o1 << " " << c.o2 << " " << c.o3;
  }
  // No zero: the previous axle stays.
  SelectAxle(1, 2, 3);
  // Plane 3 and pivot 7 come from the last case of the loop, 0, 7, 0.
  EXPECT_EQ(Axle.RotationPlane, 3);
  EXPECT_EQ(Axle.PivotB, 7);
}

TEST_F(PolarTest, AnglesFollowTheSignsOfTheDifferences) {
  SelectAxle(320, 240, 0);  // the x/y plane
  struct Case {
    int16_t x, y;
    double angle, radius;
  };
  for (Case c : {Case{420, 240, 0, 100},
                 {320, 340, kPi / 2, 100},
                 {220, 240, kPi, 100},
                 {320, 140, 3 * kPi / 2, 100},
                 {420, 340, kPi / 4, 100 * std::numbers::sqrt2},
                 {220, 140, 5 * kPi / 4, 100 * std::numbers::sqrt2},
                 {220, 340, 3 * kPi / 4, 100 * std::numbers::sqrt2},
                 {420, 140, 7 * kPi / 4, 100 * std::numbers::sqrt2},
                 {320, 240, 0, 0}}) {
    Scene.PointX[1] = c.x;
    Scene.PointY[1] = c.y;
    PolarOfPoint(1);
    // Compared without a tolerance: the stored value must be the exact angle or radius rounded
    // once to float. The point on the pivot itself has no direction and gets angle 0.
    EXPECT_EQ(Scene.PointAngle[1], static_cast<float>(c.angle)) << c.x << "," << c.y;
    EXPECT_EQ(Scene.PointRadius[1], static_cast<float>(c.radius)) << c.x << "," << c.y;
  }
}

TEST_F(PolarTest, EveryAngleLiesInTheHalfOpenTurn) {
  SelectAxle(0, 0, 0);
  for (int x = -3; x <= 3; ++x) {
    for (int y = -3; y <= 3; ++y) {
      Scene.PointX[1] = static_cast<int16_t>(x);
      Scene.PointY[1] = static_cast<int16_t>(y);
      PolarOfPoint(1);
      EXPECT_GE(Scene.PointAngle[1], 0.0f);
      EXPECT_LT(Scene.PointAngle[1], static_cast<float>(2 * kPi));
      // atan2 gives -pi to pi; adding a turn and taking the remainder brings that to the range
      // from 0 up to 2 pi. For x = 0, y = -1 it turns -pi/2 into 3 pi/2.
      EXPECT_NEAR(Scene.PointAngle[1], std::fmod(std::atan2(y, x) + 2 * kPi, 2 * kPi), 1e-6) << x << "," << y;
    }
  }
  // Just below the +a direction: the float must stay under 2 pi.
  Scene.PointX[1] = 32767;
  Scene.PointY[1] = -1;
  // The angle is about 1/32767 short of a full turn, the closest that whole coordinates come to it
  // with the pivot at 0, 0.
  PolarOfPoint(1);
  EXPECT_LT(Scene.PointAngle[1], static_cast<float>(2 * kPi));
}

TEST_F(PolarTest, EachPlaneReadsAndWritesItsOwnPair) {
  Scene.PointX[1] = 1;
  Scene.PointY[1] = 2;
  Scene.PointZ[1] = 3;
  SelectAxle(5, 0, 5);  // plane 1: (x, z)
  EXPECT_EQ(ReadPlanePair(1).a, 1);
  EXPECT_EQ(ReadPlanePair(1).b, 3);
  SelectAxle(0, 5, 5);  // plane 2: (z, y)
  EXPECT_EQ(ReadPlanePair(1).a, 3);
  EXPECT_EQ(ReadPlanePair(1).b, 2);
  WritePlanePair(1, 30, 20);
  EXPECT_EQ(Scene.PointZ[1], 30);
  EXPECT_EQ(Scene.PointY[1], 20);
  EXPECT_EQ(Scene.PointX[1], 1);
  // Plane 0 stands for no axle: a write changes nothing and a read gives 0.
  Axle.RotationPlane = 0;
  WritePlanePair(1, 9, 9);
  EXPECT_EQ(Scene.PointZ[1], 30);
  EXPECT_EQ(ReadPlanePair(1).a, 0);
}

TEST_F(PolarTest, CurrentAxleZeroesTheActiveDirection) {
  Scene.UseCurrentAxle = true;
  Scene.ActiveAxle = 1;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = 0;  // (0, 240, 0): the last zero wins, the x/y plane
  CalculateAngles();
  EXPECT_EQ(Axle.RotationPlane, 3);
  EXPECT_EQ(Axle.PivotA, 0);
  EXPECT_EQ(Axle.PivotB, 240);
}

TEST_F(PolarTest, ObjectModeConvertsFromTheCurrentObjectToPointCountAndBeeps) {
  test::SetModel(test::CountingPoints(12));
  Objects.ObjectCount = 2;
  Objects.ObjectStart[1] = 1;
  Objects.ObjectStart[2] = 9;
  Objects.CurrentObject = 2;
  // A radius cannot be negative, so -1 marks a slot that was not converted. With 12 points
  // PointCount is 13, and the conversion covers slots 9 to 13, the one after the last point
  // included; 8 and 14 keep the mark.
  for (int i = 1; i <= 14; ++i) Scene.PointRadius[i] = -1;
  Scene.ObjectMode = true;
  Scene.UseCurrentAxle = true;
  Scene.ActiveAxle = 3;
  CalculateAngles();
  EXPECT_EQ(machine().ToneCount(), 1);
  EXPECT_EQ(Scene.PointRadius[8], -1);
  for (int i = 9; i <= 13; ++i) EXPECT_GE(Scene.PointRadius[i], 0) << i;
  EXPECT_EQ(Scene.PointRadius[14], -1);
  // No object selected: the whole model.
  Objects.CurrentObject = 0;
  CalculateAngles();
  EXPECT_GE(Scene.PointRadius[1], 0);
}

TEST_F(PolarTest, TypedAxleNumbersMayRunOnIntoTheNextLine) {
  // The empty line is skipped, and reading stops after the third number, so the words behind it do
  // no harm. The numbers 320, 0, -500 give plane 1, where the point (420, -500) lies 100 from the
  // pivot.
  Play("line\nline 320\nline 0 -500 and the rest\n");
  test::SetModel({{420, 0, -500}});
  Scene.UseCurrentAxle = false;
  CalculateAngles();
  EXPECT_EQ(Axle.RotationPlane, 1);
  EXPECT_EQ(Axle.PivotA, 320);
  EXPECT_EQ(Axle.PivotB, -500);
  EXPECT_EQ(Scene.PointRadius[1], 100);
}

TEST_F(PolarTest, AnAxleReplyThatIsNotThreeNumbersIsAskedAgainAndEscapeConvertsNothing) {
  // The first reply has a word among its numbers and the second a number too large for 16 bits, so
  // both are asked again; the third is taken.
  Play("line 320 x 5\nline 99999 0 1\nline 320 0 12\n");
  test::SetModel({{420, 0, -500}});
  CalculateAngles();
  EXPECT_EQ(Axle.RotationPlane, 1);
  EXPECT_EQ(Axle.PivotA, 320);
  EXPECT_EQ(Axle.PivotB, 12);

  // The 12 typed before Escape is dropped with the rest: the cleared axle and the radius of 7 must
  // both survive.
  Play("line 320 x 5\nkeys 12\\e\n");
  Axle = AxleState{};
  Scene.PointRadius[1] = 7;
  CalculateAngles();
  EXPECT_EQ(Axle.RotationPlane, 0);
  EXPECT_EQ(Scene.PointRadius[1], 7);
}

class RotationTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    gfx().InitGraph();
  }
};

TEST_F(RotationTest, OneStepTurnsFromTheFirstPlaneCoordinateTowardsTheSecond) {
  struct Case {
    int16_t o1, o2, o3;      // axle numbers
    FilePoint start, after;  // after one step of 0.1
  };
  // In the first case the point is 100 to the right of the pivot, at angle 0. After 0.1 it is at
  // 320 + 99.5004 and 240 + 9.98, which round to 420 and 250; cutting off the fraction would give
  // 419 and 249.
  for (Case c : {Case{320, 240, 0, {420, 240, 7}, {420, 250, 7}},   // x/y: clockwise on the screen
                 Case{320, 0, 5, {420, 9, 5}, {420, 9, 15}},        // x/z: +x towards +z
                 Case{0, 240, 5, {7, 240, 105}, {7, 250, 105}}}) {  // z/y: +z towards +y
    // Four equal points, because coordinates are rebuilt in whole groups of four.
    test::SetModel({c.start, c.start, c.start, c.start});
    Axle = AxleState{};
    SelectAxle(c.o1, c.o2, c.o3);
    for (int i = 1; i <= 4; ++i) PolarOfPoint(i);
    AddAngleToAll(0.1);
    RecomputeFromPolar();
    EXPECT_EQ(Scene.PointX[1], c.after.x) << c.o1 << c.o2 << c.o3;
    EXPECT_EQ(Scene.PointY[1], c.after.y) << c.o1 << c.o2 << c.o3;
    EXPECT_EQ(Scene.PointZ[1], c.after.z) << c.o1 << c.o2 << c.o3;
  }
}

TEST_F(RotationTest, TurningForthAndBackComesHomeWithoutDrift) {
  std::vector<FilePoint> pts;
  for (int k = 0; k < 40; ++k) {
    pts.push_back({static_cast<int16_t>(200 + 7 * k), static_cast<int16_t>(100 + 9 * (k % 11)),
                   static_cast<int16_t>(-50 + 5 * k)});
  }
  pts.push_back({320, 240, 77});  // on the axle
  // Filled up to 44, a multiple of four, so that every point belongs to a group that is rebuilt.
  pts.resize(44, {320, 240, 77});
  test::SetModel(pts);
  SelectAxle(320, 240, 0);
  for (int i = 1; i <= 44; ++i) PolarOfPoint(i);
  // The 50 steps add up to 10.1, more than one full turn. Each rebuild rounds to whole coordinates
  // but starts from the stored radius and angle, not from the rounded point, so the rounding
  // errors do not add up.
  for (int n = 0; n < 50; ++n) {
    AddAngleToAll(0.202);
    RecomputeFromPolar();
  }
  EXPECT_EQ(Scene.PointX[41], 320);  // a point on the axle stays there
  EXPECT_EQ(Scene.PointY[41], 240);
  for (int n = 0; n < 50; ++n) {
    AddAngleToAll(-0.202);
    RecomputeFromPolar();
  }
  for (int i = 1; i <= 44; ++i) {
    EXPECT_EQ(Scene.PointX[i], pts[i - 1].x) << i;
    EXPECT_EQ(Scene.PointY[i], pts[i - 1].y) << i;
    EXPECT_EQ(Scene.PointZ[i], pts[i - 1].z) << i;
  }
}

TEST_F(RotationTest, WholeGroupsOfFourAreRebuilt) {
  struct Case {
    int points;
    int last_rebuilt;
  };
  // Five points leave the fifth where it was, while six reach slot 8, so that slots 7 and 8 are
  // written although they lie beyond the model.
  for (Case c : {Case{0, 0}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {kMaxPoints, kMaxPoints}}) {
    // With plane 3, pivot 0, radius 10 and angle 0 a rebuilt slot gets x = 10, while an untouched
    // one keeps its 1.
    for (int i = 1; i <= kMaxPoints; ++i) {
      Scene.PointX[i] = 1;
      Scene.PointRadius[i] = 10;
      Scene.PointAngle[i] = 0;
    }
    Scene.PointCount = static_cast<int16_t>(c.points + 1);
    Axle = AxleState{3, 0, 0};
    RecomputeFromPolar();
    if (c.last_rebuilt > 0) {
      EXPECT_EQ(Scene.PointX[c.last_rebuilt], 10) << c.points;
    }
    // After kMaxPoints there is no prepared slot to look at.
    if (c.last_rebuilt < kMaxPoints) {
      EXPECT_EQ(Scene.PointX[c.last_rebuilt + 1], 1) << c.points;
    }
  }
}

TEST_F(RotationTest, WithoutAnAxleTheAnglesChangeButNoCoordinate) {
  test::SetModel({{10, 20, 30}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  Scene.PointAngle[1] = 1.0f;
  Scene.PointRadius[1] = 50.0f;
  AddAngleToAll(0.5);
  RecomputeFromPolar();
  // 1.0, 0.5 and their sum are exact in a float, so plain equality holds.
  EXPECT_EQ(Scene.PointAngle[1], 1.5f);
  EXPECT_EQ(Scene.PointAngle[5], 0.5f);  // slot PointCount too
  EXPECT_EQ(Scene.PointAngle[6], 0.0f);
  EXPECT_EQ(Scene.PointX[1], 10);
  EXPECT_EQ(Scene.PointZ[1], 30);
}

TEST_F(RotationTest, AStepBeyondTheFloatRangeHoldsTheAngleAtTheLargestFloat) {
  // RotationStep takes any finite real; a stored angle stays a finite float.
  test::SetModel({{420, 240, 7}, {320, 140, 7}, {320, 240, 7}, {220, 240, 7}});
  SelectAxle(320, 240, 0);
  for (int i = 1; i <= 4; ++i) PolarOfPoint(i);
  constexpr float kLargest = std::numeric_limits<float>::max();
  // The second step starts from the largest float that the first one left, and must still end at
  // the opposite limit. The angle has to stay finite because the sine and cosine of an infinite
  // one are not numbers, and the points would lose their circle.
  for (const double step : {1e300, -1e300}) {
    AddAngleToAll(step);
    RecomputeFromPolar();
    EXPECT_EQ(Scene.PointAngle[1], std::copysign(kLargest, step)) << step;
    EXPECT_EQ(Scene.PointAngle[5], std::copysign(kLargest, step)) << step;  // slot PointCount too
    // Every point stays on its circle about the axle; the one on the axle stays there.
    for (int i : {1, 2, 4})
      EXPECT_NEAR(std::hypot(Scene.PointX[i] - 320, Scene.PointY[i] - 240), 100, 1) << step << " " << i;
    EXPECT_EQ(Scene.PointX[3], 320) << step;
    EXPECT_EQ(Scene.PointY[3], 240) << step;
  }
  EXPECT_EQ(RealToFloat(0.202), 0.202f);  // within the range: the nearest float
}

}  // namespace
}  // namespace orb
