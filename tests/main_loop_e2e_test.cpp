// The main loop's keys, driven through the real program headless.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

const json kSceneViewport = {0, 21, 639, 479};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    model = ParseMainFile(test::PiceModel());
    ASSERT_EQ(model.error, "");
  }
  // Runs the session after the splash screen; the run ends when the script does.
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  json Load(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::ScratchDir dir;
  MainFileData model;
};

TEST_F(MainLoopTest, MoveKeysMoveTheModelAndTheAxleByOneStep) {
  struct Case {
    const char* key;
    int dx, dy, dz;
  };
  for (Case c : {Case{"k", 15, 0, 0},
                 {"j", -15, 0, 0},
                 {"i", 0, -15, 0},
                 {"m", 0, 15, 0},
                 {"a", 0, 0, 15},
                 {"z", 0, 0, -15}}) {
    json d = Run(std::string("keys ") + c.key + "\n");
    EXPECT_EQ(d["PointX"][0], model.points[0].x + c.dx) << c.key;
    EXPECT_EQ(d["PointY"][0], model.points[0].y + c.dy) << c.key;
    EXPECT_EQ(d["PointZ"][0], model.points[0].z + c.dz) << c.key;
    EXPECT_EQ(d["AxleX"], 320 + c.dx) << c.key;
    EXPECT_EQ(d["AxleZ"], 12 + c.dz) << c.key;
    EXPECT_EQ(d["redraws"], 93 + 1) << c.key;  // with the mouse on, one redraw a move
    EXPECT_EQ(d["PointsMoved"], true);
  }
}

TEST_F(MainLoopTest, QuitPromptEndsOnYAndOtherwiseLeavesItsBarAndItsAnswer) {
  EXPECT_EQ(test::RunHeadless(dir, test::kPastSplash + "keys \\ey\n").status, 0);
  EXPECT_EQ(test::RunHeadless(dir, test::kPastSplash + "keys 1\n").status, 0);
  EXPECT_EQ(test::RunHeadless(dir, test::kPastSplash + "keys \\e1\n").status, 0);

  json n = Run("keys k\\en\n");
  EXPECT_EQ(n["LastKey"], 'n');
  EXPECT_EQ(n["PointX"][0], model.points[0].x + 15);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "shot.png").string(), px, w, h, pal));
  // The bare bar in the yellow fill of the last outline redraw, its texts covered.
  for (int x = 100; x <= 450; x += 10)
    for (int y = 201; y <= 281; y += 8) EXPECT_EQ(px[static_cast<size_t>(y) * 640 + x], 14) << x << "," << y;

  // "k" as the answer redraws without moving.
  json k = Run("keys \\ek\n");
  EXPECT_EQ(k["PointX"][0], model.points[0].x);
  EXPECT_EQ(k["redraws"], 94);
}

TEST_F(MainLoopTest, ColourPromptTakesOnlyAColourNumber) {
  struct Case {
    const char* reply;
    int colour;
    const char* notice;  // the refusal line above the prompt; empty: none
  };
  for (Case c : {Case{"line 3\n", 3, ""},
                 {"line\nline 5 and more\n", 5, ""},
                 {"line x\n", 14, "not a whole number: colours are 0 to 15"},
                 {"line 16\n", 14, "not a colour: colours are 0 to 15"},
                 {"line -1\n", 14, "not a colour: colours are 0 to 15"},
                 {"line 99999\n", 14, "too large: colours are 0 to 15"}}) {
    json d = Run(std::string("keys c\n") + c.reply + "idle 1\nscreenshot c.png\nkeys k\nscreenshot k.png\n");
    EXPECT_EQ(d["DrawColor"], c.colour) << c.reply;
    EXPECT_EQ(d["screen"]["color"], c.colour) << c.reply;
    const std::vector<uint8_t> shot = test::ReadScreenshot(dir / "c.png");
    const std::vector<uint8_t> moved = test::ReadScreenshot(dir / "k.png");
    for (const char* line : {"not a whole number: colours are 0 to 15", "not a colour: colours are 0 to 15",
                             "too large: colours are 0 to 15"}) {
      EXPECT_EQ(test::ShowsDrawnLines(shot, kSceneViewport, 1, 440, 0, {line}, 12),
                line == std::string(c.notice))
          << c.reply << line;
      // Gone with the next key.
      EXPECT_FALSE(test::ShowsDrawnLines(moved, kSceneViewport, 1, 440, 0, {line}, 12)) << c.reply << line;
    }
  }
}

TEST_F(MainLoopTest, TheAxlePromptAsksAgainUntilItHasThreeNumbersOrEscape) {
  // Retyped after a refusal, the reply goes to the prompt: not "3" (the surface), "0" (a turn), "1" (quit).
  json d = Run("keys 5\nline abc\nscreenshot refused.png\nline 320 0 12\nidle 1\n");
  EXPECT_EQ(d["RotationPlane"], 1);
  EXPECT_EQ(d["PivotA"], 320);
  EXPECT_EQ(d["PivotB"], 12);
  EXPECT_EQ(d["PointCount"], model.points.size() + 1);
  EXPECT_EQ(d["PointX"][0], model.points[0].x);
  const std::string line = "not a whole number: type three whole numbers, or Escape";
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "refused.png"), kSceneViewport, 20, 435, 0,
                                    {line}, 12));
  json big = Run("keys 5\nline 40000 0 1\nscreenshot big.png\nkeys \\e\nidle 1\n");
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "big.png"), kSceneViewport, 20, 435, 0,
                                    {"too large: type three whole numbers, or Escape"}, 12));
  // Escape ends the prompt: nothing converted, and the main loop does not take it for its quit prompt.
  json base = Run("");
  for (const char* f : {"RotationPlane", "PivotA", "PivotB", "PointAngle", "PointRadius"})
    EXPECT_EQ(big[f], base[f]) << f;
  EXPECT_EQ(big["LastKey"], '~');
}

TEST_F(MainLoopTest, AxleDepthShowsOnTheTextScreenThenGraphicsWithoutTheSceneViewport) {
  json d = Run("keys v\n");
  EXPECT_EQ(d["screen"]["mode"], "graphics");
  EXPECT_EQ(d["screen"]["viewport"], json({0, 0, 639, 479}));
  EXPECT_EQ(d["redraws"], 93);
  // The next move draws the scene relative to the whole screen; "w" brings the bar back.
  json w = Run("keys vkw\n");
  EXPECT_EQ(w["screen"]["viewport"], json({0, 21, 639, 479}));
}

TEST_F(MainLoopTest, FunctionKeyWithoutACommandDoesNothing) {
  json d = Run("fkey 3\nidle 1\n");
  EXPECT_EQ(d["redraws"], 93);
  EXPECT_EQ(d["LastKey"], '~');
  EXPECT_EQ(d["PointX"][0], model.points[0].x);
}

TEST_F(MainLoopTest, AxleKeysChooseTheDirectionAndTheSwitch) {
  struct Case {
    const char* keys;
    int active, plane;
    bool current;
  };
  for (Case c : {Case{"6", 1, 2, true}, {"7", 2, 1, true}, {"8", 3, 3, true}, {"6r", 1, 2, false}}) {
    json d = Run(std::string("keys ") + c.keys + "\n");
    EXPECT_EQ(d["ActiveAxle"], c.active) << c.keys;
    EXPECT_EQ(d["RotationPlane"], c.plane) << c.keys;
    EXPECT_EQ(d["UseCurrentAxle"], c.current) << c.keys;
  }
  json five = Run("keys 5\nline 320 0 -500\n");
  EXPECT_EQ(five["UseCurrentAxle"], false);
  EXPECT_EQ(five["RotationPlane"], 1);
  EXPECT_EQ(five["PivotA"], 320);
  EXPECT_EQ(five["PivotB"], -500);
}

TEST_F(MainLoopTest, TurningForthAndBackReturnsToTheConvertedCoordinates) {
  json d = Run("keys 7\ndump converted.json\nkeys 0000\ndump turned.json\nkeys 9999\n");
  json converted = Load("converted.json");
  json turned = Load("turned.json");
  EXPECT_NE(turned["PointX"], converted["PointX"]);
  EXPECT_EQ(turned["PointY"], converted["PointY"]);  // the axle is parallel to y
  EXPECT_EQ(d["PointX"], converted["PointX"]);
  EXPECT_EQ(d["PointZ"], converted["PointZ"]);
}

TEST_F(MainLoopTest, ARotationKeyBeforeAnyAxleKeyTurnsTheDemonstrationsPolarForm) {
  json d = Run("keys 0\n");
  // Plane 3 about (320, 240): the coordinates are rebuilt from the stored form.
  for (size_t i = 0; i < 8; ++i) {
    const double r = d["PointRadius"][i].get<double>();
    const double a = d["PointAngle"][i].get<double>();
    EXPECT_EQ(d["PointX"][i], static_cast<int>(std::nearbyint(320 + r * std::cos(a)))) << i;
    EXPECT_EQ(d["PointY"][i], static_cast<int>(std::nearbyint(240 + r * std::sin(a)))) << i;
    EXPECT_EQ(d["PointZ"][i], model.points[i].z) << i;
  }
}

TEST_F(MainLoopTest, GeneratorKeysWriteTheStoreAndTheCountStays) {
  json s = Run("keys 3\n");
  EXPECT_EQ(s["PointCount"], model.points.size() + 1);
  EXPECT_EQ(test::DumpSlots(s, "PointY", 1, 4), (std::vector<int>{140, 145, 163, 159}));
  json t1 = Run("keys 4\n");
  json t2 = Run("keys 4\n");
  EXPECT_EQ(t1["PointY"], t2["PointY"]);  // the same terrain in every run
  json twice = Run("keys 44\n");
  EXPECT_NE(twice["PointY"], t1["PointY"]);
  // On a model of 1000 points, slots 901 onwards keep the old model.
  dir.Write("big.3d", test::ModelFile(test::CountingPoints(1000)));
  test::RunResult big = test::RunHeadless(dir, test::kPastSplash + "keys 4\n", {"big.3d"});
  EXPECT_EQ(big.dump["PointX"][899], 1501);
  EXPECT_EQ(big.dump["PointX"][900], 901);
  EXPECT_EQ(big.dump["PointCount"], 1001);
}

}  // namespace
}  // namespace orb
