// The Edit menu and the point editor, through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "objects_support.h"

namespace orb {
namespace {

using nlohmann::json;
using test::EditorScript;
using test::Picture;
using test::SelectObjectScript;

// A flat square quad at depth 0 with its top left corner at (x, 100).
void AddSquare(std::vector<FilePoint>& pts, int16_t x) {
  pts.push_back({x, 100, 0});
  pts.push_back({static_cast<int16_t>(x + 60), 100, 0});
  pts.push_back({static_cast<int16_t>(x + 60), 160, 0});
  pts.push_back({x, 160, 0});
}

// Two objects of two squares each: object 1 at x 50 and 150, object 2 at x 250 and 350.
test::ObjectModel TwoObjects() {
  test::ObjectModel m;
  m.objects = {{1, 20, 50, 0, 3}, {9, 320, 240, 50, 2}};
  for (int x : {50, 150, 250, 350}) AddSquare(m.points, static_cast<int16_t>(x));
  return m;
}

// Object 1 spans x 10..30, y 0..100, z -50..51 about the axle x 20, y 50; object 2 has no
// points (object 3 starts where it does); object 3 is one point; object 4, the last, has two
// whose middles lie below zero at a half.
test::ObjectModel Shapes() {
  return {{{1, 20, 50, 0, 0}, {5, 1, 2, 3, 0}, {5, 4, 5, 6, 0}, {6, 7, 8, 9, 0}},
          {{10, 0, -50}, {20, 50, 6}, {30, 100, 51}, {20, 60, 8}, {7, 8, 9}, {-3, -7, -51}, {0, 0, 50}}};
}

class EditMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    two = TwoObjects();
    two.WriteTo(dir, "two.obj");
    Shapes().WriteTo(dir, "shapes.obj");
  }
  json Run(const std::string& script, const std::string& file = "two.obj") {
    return test::RunFromMainLoop(dir, test::LoadObjectsScript(file) + script);
  }
  // The slots of the model other than those listed keep the coordinates of two.obj.
  void ExpectOthersAsLoaded(const json& d, std::initializer_list<int> changed, const std::string& what) {
    for (int i = 1; i <= 16; ++i) {
      if (std::find(changed.begin(), changed.end(), i) != changed.end()) continue;
      const FilePoint& p = two.points[static_cast<size_t>(i - 1)];
      EXPECT_EQ(test::DumpSlots(d, "PointX", i, i)[0], p.x) << what << " slot " << i;
      EXPECT_EQ(test::DumpSlots(d, "PointY", i, i)[0], p.y) << what << " slot " << i;
      EXPECT_EQ(test::DumpSlots(d, "PointZ", i, i)[0], p.z) << what << " slot " << i;
    }
  }
  test::ScratchDir dir;
  test::ObjectModel two;
};

TEST_F(EditMenuTest, TheMoveKeysMoveTheSelectedPointByTheMoveStep) {
  struct Case {
    std::string keys;
    int dx, dy, dz;
  };
  for (const Case& c : {Case{"k", 15, 0, 0},
                        {"j", -15, 0, 0},
                        {"i", 0, -15, 0},
                        {"m", 0, 15, 0},
                        {"a", 0, 0, 15},
                        {"z", 0, 0, -15},
                        {"kkz", 30, 0, -15},
                        {"JIA", 0, 0, 0},
                        {"KMZ", 0, 0, 0}}) {
    json d = Run(SelectObjectScript("2") + EditorScript(c.keys));
    EXPECT_EQ(test::DumpSlots(d, "PointX", 9, 9)[0], 250 + c.dx) << c.keys;
    EXPECT_EQ(test::DumpSlots(d, "PointY", 9, 9)[0], 100 + c.dy) << c.keys;
    EXPECT_EQ(test::DumpSlots(d, "PointZ", 9, 9)[0], 0 + c.dz) << c.keys;
    ExpectOthersAsLoaded(d, {9}, c.keys);
  }
}

TEST_F(EditMenuTest, PSelectsAPointByItsNumberAndLeavesItAsItWas) {
  json d = Run(SelectObjectScript("2") +
               "fkey 2\nkeys m+k\n"
               "keys p\nline 3\nscreenshot asked.png\nkeys k\n"  // slot 9 + 3
               "keys p\nline 100\nkeys k\n"                      // beyond the model: slot 12 stays
               "keys p\nline -9\nkeys k\n"                       // slot 0: slot 12 stays
               "keys p\nline -8\nkeys k\n"                       // slot 1, in object 1
               "keys p\nline x\nkeys k\\e\\e\n");                // no number: slot 1 stays
  EXPECT_EQ(test::DumpSlots(d, "PointX", 9, 9)[0], 250 + 15);
  EXPECT_EQ(test::DumpSlots(d, "PointX", 12, 12)[0], 250 + 45);
  EXPECT_EQ(test::DumpSlots(d, "PointY", 12, 12)[0], 160);  // not slot 9's
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 1)[0], 50 + 30);
  ExpectOthersAsLoaded(d, {1, 9, 12}, "p");
  EXPECT_EQ(d["PointCount"], 17);
  // "Point number ?" in yellow at (20, 350).
  EXPECT_GT(test::ReadPicture(dir, "asked.png").Count(14, 20, 371, 131, 378), 40);
}

TEST_F(EditMenuTest, APointNumberThatIsRefusedIsSaidUnderThePrompt) {
  struct Case {
    std::string reply, notice;
  };
  for (const Case& c : {Case{"x", "not a whole number: the point stays selected"},
                        {"100", "no point 100 in the model: the point stays selected"},
                        {"-9", "no point -9 in the model: the point stays selected"},
                        {"3", ""}}) {
    json d = Run(SelectObjectScript("2") + "fkey 2\nkeys m+p\nline " + c.reply +
                 "\nscreenshot said.png\ndump said.json\nkeys \\e\\e\n");
    std::ifstream in(dir / "said.json");
    const json at = json::parse(in);
    const std::vector<uint8_t> shot = test::ReadScreenshot(dir / "said.png");
    for (const std::string& line :
         std::vector<std::string>{"not a whole number: the point stays selected",
                                  "no point " + c.reply + " in the model: the point stays selected"})
      EXPECT_EQ(test::ShowsDrawnLines(shot, at["screen"]["viewport"], 20, 365, 0, {line}, 12),
                line == c.notice)
          << c.reply << " " << line;
  }
}

TEST_F(EditMenuTest, CentreSetsTheAxleToTheMiddleOfTheBoundingBox) {
  struct Case {
    std::string object;
    int x, y, z;
  };
  for (const Case& c : {Case{"1", 20, 50, 0}, {"2", 0, 0, 0}, {"3", 7, 8, 9}, {"4", -1, -3, 0}}) {
    json d = Run(SelectObjectScript(c.object) + EditorScript("c"), "shapes.obj");
    const size_t k = static_cast<size_t>(std::stoi(c.object) - 1);
    EXPECT_EQ(d["AxisPosX"][k], c.x) << c.object;
    EXPECT_EQ(d["AxisPosY"][k], c.y) << c.object;
    EXPECT_EQ(d["AxisPosZ"][k], c.z) << c.object;
    EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 7), (std::vector<int>{10, 20, 30, 20, 7, -3, 0})) << c.object;
  }
}

TEST_F(EditMenuTest, TheCentreOfAWideObjectDoesNotOverflowAndTheStretchFollowsIt) {
  // Sums beyond 16 bits: x 20000 + 30000, y -30000 + -20000, z 32767 + 32767.
  const test::ObjectModel wide{{{1, 0, 0, 0, 0}, {3, 0, 0, 0, 0}},
                               {{20000, -30000, 32767}, {30000, -20000, 32767}, {0, 0, 0}}};
  wide.WriteTo(dir, "wide.obj");
  json d = Run(SelectObjectScript("1") + EditorScript("cs"), "wide.obj");
  EXPECT_EQ(d["AxisPosX"][0], 25000);
  EXPECT_EQ(d["AxisPosY"][0], -25000);
  EXPECT_EQ(d["AxisPosZ"][0], 32767);
  // "s" pushes both points away from the axle at x 25000.
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 3), (std::vector<int>{20000 - 15, 30000 + 15, 0}));
}

TEST_F(EditMenuTest, StretchKeysWidenAndNarrowAboutTheAxle) {
  struct Case {
    std::string keys;
    std::vector<int> x, y;
  };
  for (const Case& c : {Case{"s", {-5, 20, 45, 20}, {0, 50, 100, 60}},
                        {"d", {25, 20, 15, 20}, {0, 50, 100, 60}},
                        {"e", {10, 20, 30, 20}, {-15, 50, 115, 75}},
                        {"x", {10, 20, 30, 20}, {15, 50, 85, 45}},
                        {"S", {10, 20, 30, 20}, {0, 50, 100, 60}}}) {
    json d = Run(SelectObjectScript("1") + EditorScript(c.keys), "shapes.obj");
    EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 4), c.x) << c.keys;
    EXPECT_EQ(test::DumpSlots(d, "PointY", 1, 4), c.y) << c.keys;
    EXPECT_EQ(test::DumpSlots(d, "PointZ", 1, 5), (std::vector<int>{-50, 6, 51, 8, 9})) << c.keys;
    EXPECT_EQ(test::DumpSlots(d, "PointX", 5, 5)[0], 7) << c.keys;  // object 3
    EXPECT_EQ(test::DumpSlots(d, "PointY", 5, 5)[0], 8) << c.keys;
  }
  // The stretch shows at the next key.
  Run(SelectObjectScript("1") +
          "fkey 2\nkeys m+q\nscreenshot before.png\nkeys s\nscreenshot s.png\nkeys q\nscreenshot next.png\n"
          "keys \\e\\e\n",
      "shapes.obj");
  const Picture before = test::ReadPicture(dir, "before.png");
  EXPECT_EQ(test::ReadPicture(dir, "s.png").px, before.px);
  EXPECT_NE(test::ReadPicture(dir, "next.png").px, before.px);
}

TEST_F(EditMenuTest, EveryKeyRedrawsTheModelUpToTheEndOfTheObject) {
  struct Case {
    std::string object;
    bool later_drawn;
  };
  for (const Case& c : {Case{"1", false}, {"2", true}}) {
    Run(SelectObjectScript(c.object) + "fkey 2\nkeys m+q\nscreenshot edit.png\nkeys \\e\\e\n");
    const Picture p = test::ReadPicture(dir, "edit.png");
    // Top edges of the four squares, 21 rows down under the menu bar, in the menu's blue.
    EXPECT_EQ(p.At(80, 121), 1) << c.object;
    EXPECT_EQ(p.At(180, 121), 1) << c.object;
    EXPECT_EQ(p.At(280, 121), c.later_drawn ? 1 : 0) << c.object;
    EXPECT_EQ(p.At(380, 121), c.later_drawn ? 1 : 0) << c.object;
    EXPECT_EQ(p.At(80, 151), 0) << c.object;   // outlines only
    EXPECT_EQ(p.At(300, 5), 0) << c.object;    // the whole screen was cleared
    EXPECT_EQ(p.At(445, 316), 0) << c.object;  // the menu's box too
  }
}

TEST_F(EditMenuTest, AnObjectThatStartsOutsideTheModelIsNotEdited) {
  dir.Write("small.3d", test::ModelFile(test::CountingPoints(4)));
  json d = Run("fkey 1\nkeys mm+\nline small.3d\nkeys i+\\e\n" + SelectObjectScript("2") +
               "fkey 2\nkeys m+\nscreenshot said.png\nkeys k\\e\n");
  EXPECT_EQ(d["PointCount"], 5);
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 9), (std::vector<int>{1, 2, 3, 4, 150, 210, 210, 150, 250}));
  EXPECT_GT(test::ReadPicture(dir, "said.png").Count(1, 120, 296, 300, 303), 60);
}

TEST_F(EditMenuTest, ClosingRedrawsInTheDrawingColourOnTheWholeScreenWithoutTheBar) {
  json d = Run("fkey 2\nkeys \\e\n");
  EXPECT_EQ(d["screen"]["viewport"], json({0, 0, 639, 479}));
  const Picture shot = test::ReadPicture(dir, "shot.png");
  EXPECT_EQ(shot.At(80, 100), 14);  // the top edge of the first square, not moved down by the bar
  EXPECT_EQ(shot.At(80, 121), 0);
  EXPECT_EQ(shot.At(300, 5), 0);  // no menu bar
  // A menu opened next puts its box 21 rows higher than under the bar.
  Run("fkey 2\nkeys \\e\nfkey 1\nscreenshot file.png\nkeys \\e\n");
  const Picture file = test::ReadPicture(dir, "file.png");
  EXPECT_EQ(file.At(445, 95), 4);
  EXPECT_EQ(file.At(445, 316), 0);
}

TEST_F(EditMenuTest, NewComplexObjectDoesNothingAndTheMenuStaysOpen) {
  json shown = Run(SelectObjectScript("1") + "fkey 2\nscreenshot shown.png\nkeys \\e\n");
  json d = Run(SelectObjectScript("1") + "fkey 2\nkeys mmm+\nscreenshot open.png\nkeys \\e\n");
  EXPECT_EQ(test::ReadPicture(dir, "open.png").At(445, 316), 4);
  EXPECT_EQ(d["redraws"], shown["redraws"]);
  ExpectOthersAsLoaded(d, {}, "complex");
  // The title and the four entries, 25 rows apart; the first highlighted.
  const Picture menu = test::ReadPicture(dir, "shown.png");
  EXPECT_GT(menu.Count(14, 120, 126, 207, 133), 40);  // " EDIT MENU " at (120, 105)
  EXPECT_GT(menu.Count(1, 100, 146, 291, 153), 60);
  for (int n = 2; n <= 4; ++n) EXPECT_GT(menu.Count(14, 100, 121 + 25 * n, 283, 128 + 25 * n), 60) << n;
}

}  // namespace
}  // namespace orb
