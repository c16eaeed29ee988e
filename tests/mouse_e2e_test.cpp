// Turning, moving and menu-bar clicks with the mouse, through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    model = ParseMainFile(test::PiceModel());
    base = Run("");
  }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  // True when the File menu's red box was on the screen at the screenshot, with its
  // ninth entry, which the other drop-down menus do not have.
  bool MenuShown(const std::string& png) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    std::array<Rgb, 16> pal{};
    if (!ReadPalettedPng((dir / png).string(), px, w, h, pal)) return false;
    int ninth = 0;
    for (int y = 21 + 235; y < 21 + 243; ++y)
      for (int x = 100; x < 164; ++x)
        ninth += px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] == 14;
    return px[316 * 640 + 445] == 4 && ninth > 20;
  }
  test::ScratchDir dir;
  MainFileData model;
  json base;
};

TEST_F(MouseTest, LeftDragTurnsByTheHorizontalMotionOverTheSpeed) {
  json d = Run("mouse buttons 1\nmouse move 50 0\nidle 1\n");
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_FLOAT_EQ(d["PointAngle"][i].get<float>(), base["PointAngle"][i].get<float>() + 0.5f) << i;
  }
  EXPECT_EQ(d["redraws"], 94);
  // To the left the other way; up or down turns nothing but still redraws.
  json left = Run("mouse buttons 1\nmouse move -50 0\nidle 1\n");
  EXPECT_FLOAT_EQ(left["PointAngle"][0].get<float>(), base["PointAngle"][0].get<float>() - 0.5f);
  json up = Run("mouse buttons 1\nmouse move 0 40\nidle 1\n");
  EXPECT_EQ(up["PointAngle"][0], base["PointAngle"][0]);
  EXPECT_EQ(up["redraws"], 94);
}

TEST_F(MouseTest, RightDragMovesAcrossAndBothButtonsMoveInDepth) {
  json d = Run("mouse buttons 2\nmouse move 10 -4\nidle 1\n");
  EXPECT_EQ(d["PointX"][0], model.points[0].x + 10);
  EXPECT_EQ(d["PointY"][0], model.points[0].y - 4);
  EXPECT_EQ(d["AxleX"], 330);
  EXPECT_EQ(d["AxleY"], 236);
  json z = Run("mouse buttons 3\nmouse move 2 8\nidle 1\n");
  EXPECT_EQ(z["PointZ"][0], model.points[0].z + 8);
  EXPECT_EQ(z["PointX"][0], model.points[0].x);
  EXPECT_EQ(z["AxleZ"], 20);
}

TEST_F(MouseTest, AfterAMoveTheLeftDragConvertsAgainFirst) {
  // Move right 30 units with the right button, then turn: the conversion runs
  // about the moved axle (350, 240) in the x/y plane of the current axle.
  json d = Run("mouse buttons 2\nmouse move 30 0\nidle 1\nmouse buttons 1\nidle 1\n");
  EXPECT_EQ(d["PointsMoved"], false);  // converted once: the rest of the drag turns the polar form
  EXPECT_EQ(d["PivotA"], 350);
  EXPECT_EQ(d["PivotB"], 240);
  EXPECT_EQ(d["PointX"][0], model.points[0].x + 30);  // turned by 0: back where it was converted
}

TEST_F(MouseTest, ASlowDragAfterAMoveEndsWhereOneFastDragDoes) {
  // The button is held from the pass after the move on; the first pass of the drag converts.
  std::string slow = "keys k\nmouse buttons 1\nidle 1\n";
  for (int i = 0; i < 100; ++i) slow += "mouse move 1 0\nidle 1\n";
  json many = Run(slow);
  json one = Run("keys k\nmouse buttons 1\nidle 1\nmouse move 100 0\nidle 1\n");
  ASSERT_EQ(many["PointX"].size(), one["PointX"].size());
  int moved = 0;
  for (size_t i = 0; i < model.points.size(); ++i) {
    for (const char* f : {"PointX", "PointY", "PointZ"}) {
      EXPECT_LE(std::abs(many[f][i].get<int>() - one[f][i].get<int>()), 1) << f << " " << i;
    }
    moved += one["PointX"][i] != base["PointX"][i];
  }
  EXPECT_GT(moved, 0);  // the turn did turn the model
}

TEST_F(MouseTest, AnAxlePromptLeftWithEscapeIsAskedAgainAtTheNextPassOfTheDrag) {
  // "r": the conversion asks for the axle; Escape leaves the move to be converted.
  json d =
      Run("keys rk\nmouse buttons 1\nidle 1\nkeys \\e\nidle 1\ndump asked.json\nline 330 250 0\nidle 1\n");
  std::ifstream in(dir / "asked.json");
  const json asked = json::parse(in);
  EXPECT_EQ(asked["PointsMoved"], true);
  EXPECT_EQ(d["PointsMoved"], false);
  EXPECT_EQ(d["RotationPlane"], 3);
  EXPECT_EQ(d["PivotA"], 330);
  EXPECT_EQ(d["PivotB"], 250);
}

TEST_F(MouseTest, ABigMotionReadsTheButtonsAfresh) {
  // Held at the start of the pass, released before the poll: the fresh reading wins.
  json d = Run("mouse buttons 2\nidle 1\nmouse move 20 20\nmouse buttons 0\nidle 1\n");
  EXPECT_EQ(d["MouseButtons"], 0);
  EXPECT_EQ(d["PointX"][0], model.points[0].x);
}

TEST_F(MouseTest, MenuBarZonesOpenTheFileMenuOnlyUnderItsCell) {
  struct Case {
    int x, y;
    bool opens;
  };
  for (Case c : {Case{50, 10, true},
                 {92, 29, true},
                 {93, 10, false},
                 {200, 10, false},
                 {500, 10, false},
                 {50, 30, false}}) {
    std::filesystem::remove(dir / "m.png");
    const std::string at = "mouse at " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
    // The second idle holds the screenshot back until the menu, if any, waits for its key.
    json d =
        Run(at + "mouse buttons 1\nidle 1\nidle 1\nscreenshot m.png\nmouse buttons 0\nkeys \\e\nidle 1\n");
    EXPECT_EQ(MenuShown("m.png"), c.opens) << c.x << "," << c.y;
  }
}

TEST_F(MouseTest, HoldingTheButtonOnTheBarOpensTheMenuAgainAfterItCloses) {
  json d =
      Run("mouse at 50 10\nmouse buttons 1\nidle 1\nkeys \\e\nidle 1\nidle 1\nscreenshot again.png\nmouse "
          "buttons 0\n"
          "keys \\e\n");
  EXPECT_TRUE(MenuShown("again.png"));
}

TEST_F(MouseTest, TheCursorFollowsTheMouseAndIsErasedInBlack) {
  json d = Run("mouse move 30 0\nidle 1\n");
  EXPECT_EQ(d["MouseX"], 90);  // 30 mickeys at 3 per 8 pixels: x = 10 + 80
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "shot.png").string(), px, w, h, pal));
  EXPECT_EQ(px[static_cast<size_t>(21 + 40) * 640 + 90], 10);  // apex, under the menu bar
  EXPECT_EQ(px[static_cast<size_t>(21 + 50) * 640 + 90], 10);  // base line
  EXPECT_EQ(px[static_cast<size_t>(21 + 40) * 640 + 10], 0);   // the old place erased
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

TEST(Recording, ARecordedSessionReplaysToTheSameState) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  const std::string session =
      std::string(test::kPastSplash) +
      "mouse buttons 1\nmouse move 40 7\nidle 3\nmouse buttons 2\nmouse move -9 12\nidle 2\n"
      "mouse at 600 300\nmouse buttons 0\nkeys 8k0\nfkey 1\nkeys +\\e\nkeys c\nline 3\nidle 1\n";
  test::RunResult first = test::RunHeadless(dir, session, {"--record", "rec.txt"});
  ASSERT_EQ(first.status, 3) << first.stderr_text;
  const Bytes rec = dir.Read("rec.txt");
  dir.Write("pice.3d", test::PiceModel());
  test::RunResult again = test::RunHeadless(dir, std::string(rec.begin(), rec.end()));
  ASSERT_EQ(again.status, 3) << again.stderr_text;
  EXPECT_EQ(again.dump, first.dump);
  EXPECT_EQ(first.dump["DrawColor"], 3);
  EXPECT_NE(std::string(rec.begin(), rec.end()).find("mouse at 600 300\nmouse buttons 0\n"),
            std::string::npos);
}

}  // namespace
}  // namespace orb
