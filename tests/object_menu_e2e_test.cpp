// The Object menu: the current object, its conversion about its own axle, its
// rotation and its move, through the real program.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "objects_support.h"

namespace orb {
namespace {

using nlohmann::json;
using test::Picture;

constexpr double kPi = std::numbers::pi;

// Entries 2, 3 and 4 with the keys their modes read.
std::string Calculate() {
  return "fkey 5\nkeys m+\\e\n";
}
std::string Rotate(const std::string& keys) {
  return "fkey 5\nkeys mm+" + keys + "\\e\\e\n";
}
std::string Move(const std::string& keys) {
  return "fkey 5\nkeys mmm+" + keys + "\\e\\e\n";
}

// Four objects of one quad each; object 2 lies about its axle (320, y, 50) in the x/z plane.
test::ObjectModel FourObjects() {
  return {{{1, 7, 20, 0, 1}, {5, 320, 0, 50, 2}, {9, 10, 20, 30, 0}, {13, 10, 20, 30, 4}},
          {{100, 300, 0},
           {160, 300, 0},
           {160, 360, 0},
           {100, 360, 0},
           {420, 200, 50},
           {320, 210, 150},
           {220, 220, 50},
           {320, 230, -50},
           {500, 400, 0},
           {560, 400, 0},
           {560, 440, 0},
           {500, 440, 0},
           {30, 40, 0},
           {60, 40, 0},
           {60, 70, 0},
           {30, 70, 0}}};
}

class ObjectMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    model = FourObjects();
    model.WriteTo(dir, "four.obj");
    base = Run("");
  }
  json Run(const std::string& script) {
    return test::RunFromMainLoop(dir, test::LoadObjectsScript("four.obj") + script);
  }
  // Every slot of the model but first..last keeps the coordinates of the file.
  void ExpectOthersAsLoaded(const json& d, int first, int last, const std::string& what) {
    for (int i = 1; i <= static_cast<int>(model.points.size()); ++i) {
      if (i >= first && i <= last) continue;
      const FilePoint& p = model.points[static_cast<size_t>(i - 1)];
      EXPECT_EQ(test::DumpSlots(d, "PointX", i, i)[0], p.x) << what << " slot " << i;
      EXPECT_EQ(test::DumpSlots(d, "PointY", i, i)[0], p.y) << what << " slot " << i;
      EXPECT_EQ(test::DumpSlots(d, "PointZ", i, i)[0], p.z) << what << " slot " << i;
    }
  }
  test::ScratchDir dir;
  test::ObjectModel model;
  json base;  // loaded, nothing else done
};

TEST_F(ObjectMenuTest, ObjectTwoIsConvertedAboutItsOwnAxleOnly) {
  json d = Run(test::SelectObjectScript("2") + Calculate());
  EXPECT_EQ(d["CurrentObject"], 2);
  EXPECT_EQ(d["RotationPlane"], 1);  // axis 2: the y of (320, 0, 50) is the zero
  EXPECT_EQ(d["PivotA"], 320);
  EXPECT_EQ(d["PivotB"], 50);
  const double angles[4] = {0, kPi / 2, kPi, 3 * kPi / 2};
  for (int i = 5; i <= 8; ++i) {
    EXPECT_FLOAT_EQ(d["PointRadius"][i - 1].get<float>(), 100.0f) << i;
    EXPECT_FLOAT_EQ(d["PointAngle"][i - 1].get<float>(), static_cast<float>(angles[i - 5])) << i;
  }
  for (int i : {1, 4, 9, 12, 16, 17}) {
    EXPECT_EQ(d["PointRadius"][i - 1], base["PointRadius"][i - 1]) << i;
    EXPECT_EQ(d["PointAngle"][i - 1], base["PointAngle"][i - 1]) << i;
  }
  EXPECT_EQ(d["beeps"], base["beeps"].get<int>() + 1);
  ExpectOthersAsLoaded(d, 0, -1, "conversion");  // converting moves no point
}

// Radius of a point about the pivot in a plane (1 x/z, 2 z/y, 3 x/y).
double Radius(const FilePoint& p, int plane, int pa, int pb) {
  const int a = plane == 2 ? p.z : p.x;
  const int b = plane == 1 ? p.z : p.y;
  return std::hypot(a - pa, b - pb);
}

TEST_F(ObjectMenuTest, TheAxleNumbersComeFromTheObjectsAxisOrAreTyped) {
  ASSERT_EQ(base["RotationPlane"], 3);  // the demonstration's last axle, about z
  const int kept_a = base["PivotA"], kept_b = base["PivotB"];
  struct Case {
    const char* what;
    std::string before;  // main-loop keys before the menu
    int object;
    std::string typed;  // the typed axle, with the current-axle switch off
    int plane, pivot_a, pivot_b;
  };
  const Case cases[] = {
      {"axis 1, axle z 0: the last zero decides", "", 1, "", 3, 0, 20},
      {"axis 0 sets no zero", "", 3, "", 3, kept_a, kept_b},
      {"axis 4 sets no zero; the last object runs to the end", "", 4, "", 3, kept_a, kept_b},
      {"typed with the switch off", "keys r\n", 2, "0 240 -500", 2, -500, 240},
  };
  for (const Case& c : cases) {
    std::string script = c.before + test::SelectObjectScript(std::to_string(c.object)) + "fkey 5\nkeys m+\n";
    if (!c.typed.empty()) script += "line " + c.typed + "\n";
    json d = Run(script + "keys \\e\n");
    EXPECT_EQ(d["RotationPlane"], c.plane) << c.what;
    EXPECT_EQ(d["PivotA"], c.pivot_a) << c.what;
    EXPECT_EQ(d["PivotB"], c.pivot_b) << c.what;
    const int first = 4 * c.object - 3;
    for (int i = 1; i <= 17; ++i) {
      if (i >= first && i < first + 4) {
        EXPECT_FLOAT_EQ(d["PointRadius"][i - 1].get<float>(),
                        static_cast<float>(
                            Radius(model.points[static_cast<size_t>(i - 1)], c.plane, c.pivot_a, c.pivot_b)))
            << c.what << " slot " << i;
      } else {
        EXPECT_EQ(d["PointRadius"][i - 1], base["PointRadius"][i - 1]) << c.what << " slot " << i;
      }
    }
  }
}

TEST_F(ObjectMenuTest, AnObjectWithAxis3TurnsAboutZThroughItsAxlePoint) {
  // Axle point (100, 200, 50), axis 3: the numbers (100, 200, 0) choose the x/y plane.
  const test::ObjectModel about_z{{{1, 100, 200, 50, 3}, {5, 100, 200, 50, 3}},
                                  {{200, 200, 7}, {100, 300, 8}, {0, 200, 9}, {100, 100, 10}, {1, 2, 3}}};
  about_z.WriteTo(dir, "z.obj");
  const json d = test::RunFromMainLoop(
      dir, test::LoadObjectsScript("z.obj") + test::SelectObjectScript("1") + Calculate() + Rotate("0"));
  EXPECT_EQ(d["RotationPlane"], 3);
  EXPECT_EQ(d["PivotA"], 100);
  EXPECT_EQ(d["PivotB"], 200);
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(d["PointRadius"][i - 1].get<float>(), 100.0f) << i;
  // 0.202 radians from (200, 200): (197.97, 220.06); z stays.
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 5), (std::vector<int>{198, 80, 2, 120, 1}));
  EXPECT_EQ(test::DumpSlots(d, "PointY", 1, 5), (std::vector<int>{220, 298, 180, 102, 2}));
  EXPECT_EQ(test::DumpSlots(d, "PointZ", 1, 5), (std::vector<int>{7, 8, 9, 10, 3}));
}

TEST_F(ObjectMenuTest, TurningForthAndBackReturnsTheObjectAndLeavesTheOthers) {
  json one =
      Run(test::SelectObjectScript("2") + Calculate() + "fkey 5\nkeys mm+0\ndump one.json\nkeys \\e\\e\n");
  ASSERT_EQ(one["RotationStep"], 0.202);
  // (420, 50) at radius 100 turned by 0.202 about (320, 50) in x/z: (417.97, 70.06).
  EXPECT_EQ(test::DumpSlots(one, "PointX", 5, 8), (std::vector<int>{418, 300, 222, 340}));
  EXPECT_EQ(test::DumpSlots(one, "PointZ", 5, 8), (std::vector<int>{70, 148, 30, -48}));
  EXPECT_EQ(test::DumpSlots(one, "PointY", 5, 8), (std::vector<int>{200, 210, 220, 230}));
  ExpectOthersAsLoaded(one, 5, 8, "one step");

  json back = Run(test::SelectObjectScript("2") + Calculate() + Rotate("0099"));
  ExpectOthersAsLoaded(back, 0, -1, "forth and back");
}

TEST_F(ObjectMenuTest, TheRotationRebuildsGroupsOfFourButNeverPastTheModel) {
  // Nine points: object 1 in slots 1-2, object 2 in 3-4, object 3 (the last) in 5-9,
  // all about the axle (320, y, 50) in the x/z plane.
  const test::ObjectModel nine{{{1, 320, 0, 50, 2}, {3, 320, 0, 50, 2}, {5, 320, 0, 50, 2}},
                               {{420, 10, 50},
                                {320, 20, 150},
                                {220, 30, 50},
                                {320, 40, -50},
                                {420, 50, 50},
                                {320, 60, 150},
                                {220, 70, 50},
                                {320, 80, -50},
                                {390, 90, 120}}};
  nine.WriteTo(dir, "nine.obj");
  auto run = [&](const std::string& script) {
    return test::RunFromMainLoop(dir, test::LoadObjectsScript("nine.obj") + script);
  };
  const json loaded = run("");
  ASSERT_EQ(loaded["PointCount"], 10);  // slots 10 on still hold the demonstration's points
  struct Case {
    int object;
    int first, last;  // the slots the turn rebuilds; for object 1 these take object 2's 3 and 4
  };
  for (const Case& c : {Case{3, 5, 9}, Case{1, 1, 4}}) {
    const json d = run(test::SelectObjectScript(std::to_string(c.object)) + Calculate() + Rotate("0"));
    for (int i = 1; i <= 12; ++i) {
      const std::string what = "object " + std::to_string(c.object) + " slot " + std::to_string(i);
      auto slot = [i](const json& j) {
        return std::vector<int>{test::DumpSlots(j, "PointX", i, i)[0], test::DumpSlots(j, "PointY", i, i)[0],
                                test::DumpSlots(j, "PointZ", i, i)[0]};
      };
      if (i >= c.first && i <= c.last) {
        EXPECT_NE(slot(d), slot(loaded)) << what;
      } else {
        EXPECT_EQ(slot(d), slot(loaded)) << what;
      }
    }
  }
}

TEST_F(ObjectMenuTest, EveryKeyOfTheRotationRebuildsTheObjectFromItsPolarForm) {
  // Moved after its conversion, the object jumps back on the Escape that ends the rotation.
  const std::string moved = test::SelectObjectScript("2") + Calculate() + Move("kk");
  json before = Run(moved);
  EXPECT_EQ(test::DumpSlots(before, "PointX", 5, 5)[0], 450);
  json d = Run(moved + Rotate(""));
  ExpectOthersAsLoaded(d, 0, -1, "rebuilt");
  EXPECT_EQ(d["redraws"].get<int>() - before["redraws"].get<int>(), 1 + 2);  // the Escape, then the closing
}

TEST_F(ObjectMenuTest, MoveKeysMoveTheCurrentObjectOnlyAndUpperCaseMovesNothing) {
  struct Case {
    std::string keys;
    int dx, dy, dz;
  };
  for (const Case& c : {Case{"j", -15, 0, 0},
                        {"k", 15, 0, 0},
                        {"i", 0, -15, 0},
                        {"m", 0, 15, 0},
                        {"a", 0, 0, 15},
                        {"z", 0, 0, -15},
                        {"kkm", 30, 15, 0},
                        {"JIA", 0, 0, 0},
                        {"KMZ", 0, 0, 0},
                        {"x09", 0, 0, 0}}) {
    json d = Run(test::SelectObjectScript("2") + Move(c.keys));
    for (int i = 5; i <= 8; ++i) {
      const FilePoint& p = model.points[static_cast<size_t>(i - 1)];
      EXPECT_EQ(test::DumpSlots(d, "PointX", i, i)[0], p.x + c.dx) << c.keys;
      EXPECT_EQ(test::DumpSlots(d, "PointY", i, i)[0], p.y + c.dy) << c.keys;
      EXPECT_EQ(test::DumpSlots(d, "PointZ", i, i)[0], p.z + c.dz) << c.keys;
    }
    ExpectOthersAsLoaded(d, 5, 8, c.keys);
    EXPECT_EQ(d["AxisPosX"][1], 320) << c.keys;
    EXPECT_EQ(d["PointRadius"], base["PointRadius"]) << c.keys;
    EXPECT_EQ(d["PointsMoved"], base["PointsMoved"]) << c.keys;
  }
  // The last object moves too, to the end of the model; the label stands in the drawing colour.
  json last = Run(test::SelectObjectScript("4") + "fkey 5\nkeys mmm+k\nscreenshot move.png\nkeys \\e\\e\n");
  EXPECT_EQ(test::DumpSlots(last, "PointX", 13, 16), (std::vector<int>{45, 75, 75, 45}));
  ExpectOthersAsLoaded(last, 13, 16, "object 4");
  const Picture shot = test::ReadPicture(dir, "move.png");
  EXPECT_GT(shot.Count(1, 100, 171, 236, 178), 40);  // " MOVEING OBJECT  " at (100, 150)
}

TEST_F(ObjectMenuTest, TheCurrentObjectTakesTheLowEightBitsOfTheReply) {
  struct Case {
    std::string reply;
    int object;
    std::string notice;  // said under the prompt and after the menu closes; empty: none
  };
  for (const Case& c : {Case{"300", 44, "object 44: the low 8 bits of 300"},
                        {"-1", 255, "object 255: the low 8 bits of -1"},
                        {"0", 0, ""},
                        {"3 and more", 3, ""},
                        {"x", 2, "not a whole number: the object stays 2"}}) {
    json d = Run(test::SelectObjectScript("2") + "fkey 5\nkeys +\nline " + c.reply +
                 "\nscreenshot asked.png\nkeys \\e\nscreenshot closed.png\n");
    EXPECT_EQ(d["CurrentObject"], c.object) << c.reply;
    for (const char* shot : {"asked.png", "closed.png"}) {
      const Picture p = test::ReadPicture(dir, shot);
      // Light red at (120, 255) of the scene viewport.
      if (c.notice.empty()) {
        EXPECT_EQ(p.Count(12, 120, 276, 400, 283), 0) << c.reply << shot;
      } else {
        EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / shot), json({0, 21, 639, 479}), 120, 255,
                                          0, {c.notice}, 12))
            << c.reply << shot;
      }
    }
  }
  // The prompt shows the present object at (400, 225) and asks at (120, 240).
  Run(test::SelectObjectScript("2") + "fkey 5\nkeys +\nscreenshot ask.png\nline 1\nkeys \\e\n");
  const Picture ask = test::ReadPicture(dir, "ask.png");
  EXPECT_GT(ask.Count(1, 400, 246, 407, 253), 5);
  EXPECT_GT(ask.Count(1, 120, 261, 247, 268), 60);
}

TEST_F(ObjectMenuTest, WithoutACurrentObjectTheCommandsChangeNothingAndSaySo) {
  const std::string message = "screenshot said.png\nkeys \\e\n";
  for (const std::string& select :
       {std::string(), test::SelectObjectScript("0"), test::SelectObjectScript("300")}) {
    for (const char* entry :
         {"fkey 5\nkeys m+\n", "fkey 5\nkeys mm+\n", "fkey 5\nkeys mmm+\n", "fkey 2\nkeys m+\n"}) {
      json d = Run(select + entry + message);
      const std::string what = select + std::string(entry);
      ExpectOthersAsLoaded(d, 0, -1, what);
      EXPECT_EQ(d["PointRadius"], base["PointRadius"]) << what;
      EXPECT_EQ(d["PointAngle"], base["PointAngle"]) << what;
      EXPECT_EQ(d["RotationPlane"], base["RotationPlane"]) << what;
      EXPECT_EQ(d["AxisPosX"], base["AxisPosX"]) << what;
      EXPECT_EQ(d["beeps"], base["beeps"]) << what;
      // " object N does not exist " at (120, 275), inside the menu's box.
      EXPECT_GT(test::ReadPicture(dir, "said.png").Count(1, 120, 296, 300, 303), 60) << what;
    }
  }
  Run("fkey 5\nscreenshot quiet.png\nkeys \\e\n");
  EXPECT_EQ(test::ReadPicture(dir, "quiet.png").Count(1, 120, 296, 300, 303), 0);
}

TEST_F(ObjectMenuTest, WithoutAnObjectTheModesKeepTheirKeysUntilEscape) {
  // Keys that mean something in the modes, and in the menus if they got there; then one
  // Escape for the mode, one for the menu, and a "y" that would answer a quit prompt.
  const std::string keys = "keys kkm0+\\s9p\nscreenshot still.png\nkeys \\e\\e\nkeys y\n";
  dir.Write("small.3d", test::ModelFile(test::CountingPoints(4)));
  const std::string rotate = "fkey 5\nkeys mm+\n", move = "fkey 5\nkeys mmm+\n", edit = "fkey 2\nkeys m+\n";
  struct Case {
    std::string before;  // after the load of four.obj
    std::string mode;
  };
  const std::string outside = "fkey 1\nkeys mm+\nline small.3d\nkeys i+\\e\n" + test::SelectObjectScript("2");
  for (const Case& c : {Case{"", rotate}, Case{"", move}, Case{"", edit},
                        Case{test::SelectObjectScript("300"), move}, Case{outside, edit}}) {
    const std::string what = c.before + c.mode;
    const std::string start = test::LoadObjectsScript("four.obj") + c.before;
    const json before = test::RunFromMainLoop(dir, start);
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + start + c.mode + keys);
    EXPECT_EQ(r.status, 3) << what;  // the script used up: no quit
    EXPECT_EQ(r.dump["LastKey"], 'y') << what;
    for (const char* f :
         {"PointX", "PointY", "PointZ", "PointRadius", "PointAngle", "AxisPosX", "CurrentObject"})
      EXPECT_EQ(r.dump[f], before[f]) << what << " " << f;
    // The mode drew nothing over its refusal at (120, 275).
    EXPECT_GT(test::ReadPicture(dir, "still.png").Count(1, 120, 296, 300, 303), 60) << what;
  }
}

TEST_F(ObjectMenuTest, ClosingLeavesTheTildeAndTheMainLoopDrawsTheBar) {
  json d = Run("fkey 5\nkeys \\e\n");
  EXPECT_EQ(d["LastKey"], '~');
  EXPECT_EQ(d["screen"]["viewport"], json({0, 21, 639, 479}));
  EXPECT_EQ(d["redraws"].get<int>() - base["redraws"].get<int>(), 2);
  // A click on "OBJECTS-F5" opens the same menu.
  json click =
      Run("mouse at 400 10\nmouse buttons 1\nidle 1\nmouse buttons 0\nkeys +\nline 2\nkeys \\e\nidle 1\n");
  EXPECT_EQ(click["CurrentObject"], 2);
}

}  // namespace
}  // namespace orb
