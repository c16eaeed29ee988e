/*
 * Runs the surface, terrain and mesh generators and checks the slots they fill in the shared
 * Scene: known coordinates near both ends of the range, and that the slot just past the end is
 * untouched. Slots count from 1. FillMarker has to run before the generator for that last check to
 * mean anything. The terrain tests also draw on the shared Random, whose state carries over from
 * one call to the next.
 */
#include "transform/generators.h"

#include <gtest/gtest.h>

#include "core/scene_store.h"
#include "support.h"

namespace orb {
namespace {

class GeneratorsTest : public test::HeadlessTest {
 protected:
  void ExpectSlot(int i, int x, int y, int z) {
    EXPECT_EQ(Scene.PointX[i], x) << "slot " << i;
    EXPECT_EQ(Scene.PointY[i], y) << "slot " << i;
    EXPECT_EQ(Scene.PointZ[i], z) << "slot " << i;
  }
  // Puts -7 in PointX of slots 1 to kMaxPoints, so a slot that still holds -7 after a generator
  // ran was not written.
  void FillMarker() {
    for (int i = 1; i <= kMaxPoints; ++i) Scene.PointX[i] = -7;
  }
};

TEST_F(GeneratorsTest, SurfaceWrites880SlotsWithItsKnownFirstAndLastQuads) {
  FillMarker();
  GenerateSurface();
  ExpectSlot(1, 320, 140, 50);
  ExpectSlot(2, 320, 145, 81);
  ExpectSlot(3, 302, 163, 81);
  ExpectSlot(4, 320, 159, 50);
  ExpectSlot(877, 320, 145, 19);
  ExpectSlot(878, 320, 140, 50);
  ExpectSlot(879, 320, 159, 50);
  ExpectSlot(880, 338, 163, 19);
  EXPECT_EQ(Scene.PointX[881], -7);
  EXPECT_EQ(Scene.PointCount, 1);  // the count is the user's to set
}

TEST_F(GeneratorsTest, TerrainIsACrossedGridWithHeightsFromOneTable) {
  FillMarker();
  GenerateTerrain();
  ExpectSlot(1, 1, Scene.PointY[1], 1);
  ExpectSlot(2, 1, Scene.PointY[2], 101);
  ExpectSlot(3, 101, Scene.PointY[3], 1);
  // The 900 slots are 15 by 15 cells of 4 corners; the last corner is node (15, 15), at 15 * 100 +
  // 1 = 1501.
  ExpectSlot(900, 1501, Scene.PointY[900], 1501);
  EXPECT_EQ(Scene.PointX[901], -7);
  for (int i = 1; i <= 900; ++i) {
    EXPECT_GE(Scene.PointY[i], 200);
    EXPECT_LE(Scene.PointY[i], 299);
  }
  // Node (15, r) and node (0, r + 1) share a height: cell (14, 0) corner 3 is node (15, 0),
  // cell (0, 0) corner 2 is node (0, 1).
  const int cell_14_0 = 1 + 4 * (14 * 15 + 0);
  // The cell starts at slot 1 + 4 * 210 = 841, so its corner 3 is slot 843.
  EXPECT_EQ(Scene.PointX[cell_14_0 + 2], 1501);
  EXPECT_EQ(Scene.PointY[cell_14_0 + 2], Scene.PointY[2]);
}

TEST_F(GeneratorsTest, TerrainsFollowTheSameSequenceInEveryRun) {
  GenerateTerrain();
  const auto first = Scene.PointY;
  GenerateTerrain();
  const auto second = Scene.PointY;
  EXPECT_NE(first, second);  // a second terrain differs from the first
  Random = RandomSource{};   // a new run starts the sequence again
  GenerateTerrain();
  EXPECT_EQ(Scene.PointY, first);
}

TEST_F(GeneratorsTest, MeshWrites100SlotsWithItsKnownEnds) {
  FillMarker();
  GenerateMesh();
  ExpectSlot(1, 1, 2, 2);
  ExpectSlot(2, 6, 1, 6);
  ExpectSlot(3, 5, 4, 9);
  ExpectSlot(4, 10, 4, 9);
  ExpectSlot(99, 197, 196, 345);
  ExpectSlot(100, 202, 148, 153);
  EXPECT_EQ(Scene.PointX[101], -7);
}

}  // namespace
}  // namespace orb
