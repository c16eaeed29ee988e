#include "core/renderer.h"

#include <gtest/gtest.h>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "support.h"

namespace orb {
namespace {

class RendererTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    gfx().InitGraph();
    Scene.MenuVisible = true;
    gfx().SetViewPort(0, 21, 639, 479, true);
  }
  int Pixel(int x, int y) { return gfx().At(x, y); }  // absolute screen pixel
};

// Three flat squares side by side at depth 0 (drawn where they stand).
std::vector<FilePoint> ThreeSquares() {
  std::vector<FilePoint> pts;
  for (int q = 0; q < 3; ++q) {
    const int16_t x = static_cast<int16_t>(50 + 100 * q);
    pts.push_back({x, 100, 0});
    pts.push_back({static_cast<int16_t>(x + 60), 100, 0});
    pts.push_back({static_cast<int16_t>(x + 60), 160, 0});
    pts.push_back({x, 160, 0});
  }
  return pts;
}

TEST_F(RendererTest, OutlinesAreDrawnInTheDrawingColourRelativeToTheViewport) {
  test::SetModel(ThreeSquares());
  gfx().SetColor(14);
  RedrawScene();
  EXPECT_EQ(Pixel(50, 121), 14);   // corner 1 of quad 1, 21 rows down the screen
  EXPECT_EQ(Pixel(80, 121), 14);   // top edge
  EXPECT_EQ(Pixel(80, 151), 0);    // inside stays clear
  EXPECT_EQ(Scene.QuadX[1], 250);  // the last quad's corners stay behind
  EXPECT_EQ(Scene.QuadY[3], 160);
  EXPECT_EQ(gfx().fill_color, 14);
}

TEST_F(RendererTest, FilledQuadsAlternateBlueAndLightBlueFromBlueOnEveryRedraw) {
  test::SetModel(ThreeSquares());
  Scene.TexturesOn = true;
  for (int redraw = 0; redraw < 2; ++redraw) {
    RedrawScene();
    EXPECT_EQ(Pixel(80, 151), 1);
    EXPECT_EQ(Pixel(180, 151), 9);
    EXPECT_EQ(Pixel(280, 151), 1);
  }
  EXPECT_EQ(gfx().fill_color, 1);  // the last fill stays in force
}

TEST_F(RendererTest, DisplacementMovesPointsAxleAndObjectAxesOnce) {
  test::SetModel(test::CountingPoints(5));
  Scene.PointX[6] = 100;  // the slot after the model moves as well
  Scene.PointX[7] = 100;  // the one after it does not
  Scene.MoveAxleWithModel = true;
  Objects.ObjectCount = 2;
  Objects.AxisPosX[1] = 320;
  Objects.AxisPosX[3] = 7;
  Scene.MoveDX = 15;
  Scene.MoveDZ = -4;
  RedrawScene();
  EXPECT_EQ(Scene.PointX[1], 16);
  EXPECT_EQ(Scene.PointZ[5], 11);
  EXPECT_EQ(Scene.PointX[6], 115);
  EXPECT_EQ(Scene.PointX[7], 100);
  EXPECT_EQ(Scene.AxleX, 335);
  EXPECT_EQ(Scene.AxleZ, -504);
  EXPECT_EQ(Objects.AxisPosX[1], 335);
  EXPECT_EQ(Objects.AxisPosX[3], 7);
  EXPECT_TRUE(Scene.PointsMoved);
  EXPECT_EQ(Scene.MoveDX, 0);
  EXPECT_EQ(Scene.MoveDZ, 0);
  // With the axle left behind, only the points move.
  Scene.MoveAxleWithModel = false;
  Scene.MoveDY = 3;
  RedrawScene();
  EXPECT_EQ(Scene.AxleY, 240);
  EXPECT_EQ(Scene.PointY[1], 5);
}

TEST_F(RendererTest, EmptyModelDrawsNothingButStillMovesTheAxle) {
  Scene.MoveAxleWithModel = true;
  Scene.MoveDY = -15;
  gfx().PutPixel(300, 300, 7);
  RedrawScene();
  EXPECT_EQ(Pixel(300, 321), 0);
  EXPECT_EQ(Scene.AxleY, 225);
  EXPECT_TRUE(Scene.PointsMoved);  // slot 1, the slot after the empty model, moved
  EXPECT_EQ(Scene.PointY[1], -15);
  EXPECT_EQ(Scene.MoveDY, 0);
}

TEST_F(RendererTest, AnIncompleteQuadReachesIntoTheSlotsAfterTheModel) {
  test::SetModel(ThreeSquares());
  Scene.PointCount = 6;  // five points: quads 1-4 and 5-8
  gfx().SetColor(14);
  RedrawScene();
  EXPECT_EQ(Scene.QuadX[4], 150);  // slot 8 drawn though not in the model
  EXPECT_EQ(Pixel(180, 121), 14);
  EXPECT_EQ(Pixel(280, 121), 0);  // the third quad is beyond PointCount
}

TEST_F(RendererTest, AFullStoreDrawsItsLastQuadFromTheLastFourSlots) {
  for (int i = 1; i <= kMaxPoints; ++i) {
    Scene.PointX[i] = static_cast<int16_t>(i % 640);
    Scene.PointY[i] = static_cast<int16_t>(i % 400);
  }
  Scene.PointCount = kMaxPoints + 1;
  Scene.MoveDX = 1;
  RedrawScene();
  EXPECT_EQ(Scene.QuadX[4], (kMaxPoints % 640) + 1);
  EXPECT_EQ(Scene.PointX[kMaxPoints], (kMaxPoints % 640) + 1);
}

TEST_F(RendererTest, WithoutTheMenuTheWholeScreenIsCleared) {
  gfx().SetViewPort(0, 0, 639, 479, true);
  gfx().PutPixel(5, 5, 13);
  Scene.MenuVisible = true;
  gfx().SetViewPort(0, 21, 639, 479, true);
  RedrawScene();
  EXPECT_EQ(Pixel(5, 5), 13);  // the menu bar area stays
  Scene.MenuVisible = false;
  RedrawScene();
  EXPECT_EQ(Pixel(5, 5), 0);
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

TEST(ObjectTable, TheLastObjectEndsWithTheModel) {
  Scene = SceneState{};
  Objects = ObjectTable{};
  Scene.PointCount = 13;
  Objects.ObjectCount = 2;
  Objects.ObjectStart[1] = 1;
  Objects.ObjectStart[2] = 9;
  Objects.ObjectStart[3] = 400;  // left by an earlier, larger table
  EXPECT_EQ(ObjectEnd(1), 9);
  EXPECT_EQ(ObjectEnd(2), 13);
  Objects.ObjectStart[2] = 500;  // a start beyond the model is held to it
  EXPECT_EQ(ObjectEnd(1), 13);
  Objects.ObjectCount = 255;
  EXPECT_EQ(ObjectEnd(255), 13);
}

}  // namespace
}  // namespace orb
