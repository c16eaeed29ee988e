// The striped fill of a projected quad.
#include "transform/texture_fill.h"

#include <gtest/gtest.h>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "model/point_editor.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

class TextureFillTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    gfx().InitGraph();
  }
  void SetQuad(std::array<int16_t, 4> x, std::array<int16_t, 4> y) {
    for (size_t c = 0; c < 4; ++c) {
      Scene.QuadX[c + 1] = x[c];
      Scene.QuadY[c + 1] = y[c];
    }
  }
  int Drawn(int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += gfx().At(x, y) != 0;
    return n;
  }
};

// The square (100, 100)-(200, 200) filled with 50 columns of 50 rows: columns at x = 100,
// 100, 102, ... 196, each at y = 100, 102, ... 198, the n-th pixel in colour n.
int SquarePixel(int x, int y) {
  if (y < 100 || y > 198 || (y - 100) % 2 != 0) return 0;
  const int j = (y - 100) / 2;
  int column = 0;
  if (x == 100) column = 2;  // drawn over the first
  if (x >= 102 && x <= 196 && x % 2 == 0) column = (x - 100) / 2 + 2;
  return column == 0 ? 0 : (50 * (column - 1) + j + 1) & 15;
}

TEST_F(TextureFillTest, TheSquareIsFilledColumnByColumnInTheRunningCount) {
  struct Case {
    std::array<int16_t, 4> x, y;
  };
  // As given, with corner 1 right of corner 2, and with corner 1 below corner 4.
  for (const Case& c : {Case{{100, 200, 200, 100}, {100, 100, 200, 200}},
                        {{200, 100, 100, 200}, {100, 100, 200, 200}},
                        {{100, 200, 200, 100}, {200, 200, 100, 100}}}) {
    gfx().ClearDevice();
    SetQuad(c.x, c.y);
    TextureFillQuad(50, 50);
    int wrong = 0;
    for (int y = 90; y <= 210; ++y)
      for (int x = 90; x <= 210; ++x) wrong += gfx().At(x, y) != SquarePixel(x, y);
    EXPECT_EQ(wrong, 0) << c.x[0] << " " << c.y[0];
    EXPECT_EQ(gfx().At(100, 100), 51 & 15);
    EXPECT_EQ(gfx().At(196, 198), 2500 & 15);
    // The corners stay in their new order.
    EXPECT_EQ(Scene.QuadX[1], 100);
    EXPECT_EQ(Scene.QuadX[4], 100);
    EXPECT_EQ(Scene.QuadY[1], 100);
    EXPECT_EQ(Scene.QuadY[2], 100);
  }
}

TEST_F(TextureFillTest, CornersOneAndTwoAtOneXGiveNoPixels) {
  SetQuad({100, 100, 200, 200}, {100, 200, 200, 100});
  TextureFillQuad(50, 50);
  EXPECT_EQ(Drawn(0, 0, 639, 479), 0);
}

TEST_F(TextureFillTest, HalfwayPenPositionsRoundToTheEvenNeighbour) {
  // 125 wide in 50 columns: the pen's x runs 100, 100, 102.5, 105, 107.5, ...
  SetQuad({100, 225, 225, 100}, {100, 100, 200, 200});
  TextureFillQuad(50, 50);
  EXPECT_EQ(gfx().At(102, 100), 101 & 15);
  EXPECT_EQ(gfx().At(103, 100), 0);
  EXPECT_EQ(gfx().At(105, 100), 151 & 15);
  EXPECT_EQ(gfx().At(108, 100), 201 & 15);
  EXPECT_EQ(gfx().At(107, 100), 0);
}

TEST_F(TextureFillTest, NoPixelAfterTheSixThousandth) {
  // 200 columns of 50 pixels, one column a pixel apart: pixel 5999 is the last but one of column 120.
  // On grey, so that the 6000th pixel's colour 0 shows.
  gfx().pixels.fill(7);
  SetQuad({100, 300, 300, 100}, {100, 100, 200, 200});
  TextureFillQuad(200, 50);
  EXPECT_EQ(gfx().At(218, 196), 5999 & 15);
  EXPECT_EQ(gfx().At(218, 198), 6000 & 15);
  EXPECT_EQ(gfx().At(219, 100), 7);
  int grey = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 219; x < 640; ++x) grey += gfx().At(x, y) == 7;
  EXPECT_EQ(grey, 421 * 480);
}

TEST_F(TextureFillTest, ThePointEditorFillsEachQuadOverItsOutline) {
  test::ScratchDir dir;
  const std::string shot = (dir / "fill.png").string();
  Play("keys q\nscreenshot " + shot + "\nkeys \\e\n");
  gfx().InitGraph();
  gfx().SetViewPort(0, 21, 639, 479, true);
  gfx().SetColor(14);
  test::SetModel({{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}});
  Objects.ObjectCount = 1;
  Objects.ObjectStart[1] = 1;
  Objects.CurrentObject = 1;
  Scene.TexturesOn = true;
  PointEditor();

  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng(shot, px, w, h, pal));
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y + 21) * 640 + static_cast<size_t>(x)]; };
  int wrong = 0;
  // Inside the outline, and on the left edge where the columns draw over it.
  for (int y = 101; y <= 199; ++y)
    for (int x = 101; x <= 199; ++x) wrong += at(x, y) != SquarePixel(x, y);
  for (int y = 100; y <= 198; y += 2) wrong += at(100, y) != SquarePixel(100, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at(100, 101), 14);  // the outline between the left column's pixels
  EXPECT_EQ(at(200, 150), 14);  // and where no column reaches
  EXPECT_EQ(at(199, 100), 14);
}

}  // namespace
}  // namespace orb
