// The simple and plane object makers, driven by scripted keys and mouse on a
// headless machine as the main loop leaves it, and the files they write.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/plane_object_maker.h"
#include "model/profile_store.h"
#include "model/simple_object_maker.h"
#include "services/mouse_interface.h"
#include "shell/state_dump.h"
#include "support.h"

namespace orb {

// Found by argument lookup, beside FilePoint.
static bool operator==(const FilePoint& a, const FilePoint& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
[[maybe_unused]] static void PrintTo(const FilePoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

namespace {

using nlohmann::json;
using Picture = std::array<uint8_t, kScreenWidth * kScreenHeight>;
constexpr int kSceneTop = 21;  // the scene viewport's first row

struct Shot {
  json dump;
  Picture picture{};
};

class ObjectMakerTest : public test::HeadlessTest {
 protected:
  // A machine that plays the script, left as the main loop leaves it: the mouse set
  // up and on, the scene viewport in force, start-up's profile scale.
  void Open(const std::string& script, bool mouse_on = true) {
    Play(script);
    MouseReset();
    MouseSetRatio(3, 3);
    Scene.MouseOn = mouse_on;
    Profile.ProfileScale = 1;
    gfx().SetViewPort(0, kSceneTop, 639, 479, true);
    machine().dump_writer = [this](const std::string& name) {
      shots[name] = Shot{StateDump(), gfx().pixels};
    };
  }
  // Runs the maker; false when the script ran out before leaving was confirmed.
  bool Run(void (*maker)(), const std::string& script, bool mouse_on = true) {
    Open(script, mouse_on);
    try {
      maker();
      return true;
    } catch (const ProgramExit&) {
      return false;
    }
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::vector<FilePoint> Written(const std::string& name) const {
    const Bytes bytes = dir.Read(name);
    MainFileData data = ParseMainFile(bytes);
    EXPECT_EQ(data.error, "") << name;
    EXPECT_EQ(bytes.size(), 2 + 6 * data.points.size()) << name;  // nothing after the points
    return data.points;
  }

  std::map<std::string, Shot> shots;
  test::ScratchDir dir;
};

// A pass's mouse reading carries out the mouse events that follow its key, up to the next
// key or idle; so the keys are followed by an idle pass and the pen stands at (x, y) for each.
std::string Pen(int x, int y, const std::string& keys) {
  return "mouse at " + std::to_string(x) + " " + std::to_string(y) + "\nkeys " + keys + "\nidle 1\n";
}
// A typed line with a dump taken after its first character, while its prompt is up.
std::string Typed(const std::string& text, const std::string& dump) {
  return "keys " + text.substr(0, 1) + "\ndump " + dump + "\nline " + text.substr(1) + "\n";
}
const std::string kLeave = "keys \\e\nline y\n";

// Colour of a pixel given in scene-viewport coordinates.
int At(const Picture& p, int x, int y) {
  return p[static_cast<size_t>(y + kSceneTop) * kScreenWidth + static_cast<size_t>(x)];
}

// Every pixel that the text lights when drawn at (x, y) of the scene viewport shows its colour.
bool ShowsText(const Picture& picture, int x, int y, const std::string& text, int colour) {
  auto ref = std::make_unique<Graphics>();
  ref->InitGraph();
  ref->SetViewPort(0, kSceneTop, 639, 479, true);
  ref->SetColor(colour);
  ref->OutTextXY(x, y, text);
  int lit = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (ref->pixels[i] != colour) continue;
    ++lit;
    if (picture[i] != colour) return false;
  }
  return lit > 0;
}

TEST_F(ObjectMakerTest, LeavingAtOncePlacesNothing) {
  ASSERT_TRUE(Run(SimpleObjectMaker, "keys \\e\n" + Typed("y", "prompt")));
  EXPECT_EQ(Profile.ProfileCount, 1);
  EXPECT_EQ(Profile.ProfileSegment, 1);
  EXPECT_EQ(Scene.MoveStep, 7);
  EXPECT_EQ(machine().ToneCount(), 1);  // the beep on entry
  const json& prompt = shots.at("prompt").dump["screen"];
  EXPECT_EQ(prompt["mode"], "text80");
  EXPECT_EQ(prompt["text"][0], "Realy want to quit ?");
  // Back in graphics, cleared, the whole screen the viewport.
  EXPECT_EQ(Sys().screen.mode, ScreenMode::Graphics);
  EXPECT_EQ(gfx().viewport.y1, 0);
  EXPECT_EQ(std::count(gfx().pixels.begin(), gfx().pixels.end(), 0), kScreenWidth * kScreenHeight);
}

TEST_F(ObjectMakerTest, OnlyALowerCaseYLeaves) {
  // Each answer but the last goes on drawing: the dump after it is reached.
  ASSERT_TRUE(Run(PlaneObjectMaker,
                  "keys \\e\nline n\ndump n\nkeys \\e\nline Y\ndump Y\nkeys \\e\nline\ndump empty\n"
                  "keys \\e\nline yes please\n"));
  for (const char* answer : {"n", "Y", "empty"}) {
    EXPECT_EQ(shots.at(answer).dump["screen"]["mode"], "graphics") << answer;
  }
  EXPECT_EQ(Scene.MoveStep, 7);
}

TEST_F(ObjectMakerTest, NothingPlacedWritesTheEmptyFile) {
  for (auto maker : {SimpleObjectMaker, PlaneObjectMaker}) {
    ASSERT_TRUE(Run(maker, "keys s\nline " + Path("empty.3d") + "\n" + kLeave));
    EXPECT_EQ(dir.Read("empty.3d"), (Bytes{0, 0}));
    EXPECT_EQ(Profile.MakerFileName, Path("empty.3d"));
    std::filesystem::remove(dir / "empty.3d");
  }
}

TEST_F(ObjectMakerTest, OneSegmentIsOneWallOfTheDefaultHeight) {
  ASSERT_TRUE(Run(SimpleObjectMaker, Pen(100, 40, "+") + "dump placed\nkeys s\nline " + Path("wall.3d") +
                                         "\ndump written\n" + kLeave));
  EXPECT_EQ(dir.Read("wall.3d"), (Bytes{4,   0, 10, 0, 1,  0, 40, 0, 100, 0, 1,  0, 40, 0,  //
                                        100, 0, 31, 0, 40, 0, 10, 0, 31,  0, 40, 0}));
  const json& d = shots.at("placed").dump;
  EXPECT_EQ(d["ProfileCount"], 3);
  EXPECT_EQ(d["ProfileSegment"], 2);
  EXPECT_EQ(d["ProfileScale"], 1);
  EXPECT_EQ(d["ProfileX"].size(), 1000u);
  EXPECT_EQ(d["ProfileHeight"].size(), 100u);
  EXPECT_EQ(test::DumpSlots(d, "ProfileX", 1, 3), (std::vector<int>{10, 100, 0}));
  EXPECT_EQ(test::DumpSlots(d, "ProfileY", 1, 2), (std::vector<int>{40, 40}));
  EXPECT_EQ(test::DumpSlots(d, "ProfileHeight", 1, 2), (std::vector<int>{30, 0}));
  EXPECT_EQ(test::DumpSlots(d, "ProfileBase", 1, 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(shots.at("written").dump["MakerFileName"], Path("wall.3d"));
  // The placed segment stays in yellow; the cursor and the pen readout are wiped.
  const Picture& placed = shots.at("placed").picture;
  for (int x = 10; x <= 100; ++x) ASSERT_EQ(At(placed, x, 40), kYellow) << x;
  EXPECT_EQ(At(placed, 100 + 6, 40 + 10), kBlack);
  for (int y = 395; y <= 410; ++y)
    for (int x = 5; x <= 120; ++x) ASSERT_EQ(At(placed, x, y), kBlack) << x << " " << y;
  // Writing draws the profile again in the drawing colour (the flicker at the pen wipes its end).
  const Picture& written = shots.at("written").picture;
  for (int x = 10; x < 100; ++x) ASSERT_EQ(At(written, x, 40), Scene.DrawColor) << x;
}

TEST_F(ObjectMakerTest, ARefusedHeightOrBaseIsSaidUnderThePrompt) {
  struct Case {
    void (*maker)();
    std::string key, reply, notice;
  };
  for (const Case& c : {Case{SimpleObjectMaker, "v", "abc", "not a whole number: it keeps its value"},
                        {SimpleObjectMaker, "v", "99999999", "too large: it keeps its value"},
                        {SimpleObjectMaker, "n", "abc", "not a whole number: it keeps its value"},
                        {PlaneObjectMaker, "n", "99999999", "too large: it keeps its value"},
                        {PlaneObjectMaker, "n", "12", ""}}) {
    shots.clear();
    ASSERT_TRUE(Run(c.maker, Pen(100, 40, c.key) + Typed(c.reply, "asked") + "idle 1\ndump said\n" + kLeave));
    const Shot& said = shots.at("said");
    // Under the prompt, in the viewport in force (the plane maker's text-screen prompt leaves the whole
    // screen).
    const std::vector<uint8_t> picture(said.picture.begin(), said.picture.end());
    for (const std::string& line : {std::string("not a whole number: it keeps its value"),
                                    std::string("too large: it keeps its value")}) {
      EXPECT_EQ(test::ShowsDrawnLines(picture, said.dump["screen"]["viewport"], 30, 70, 0, {line}, 12),
                line == c.notice)
          << c.key << " " << c.reply << " " << line;
    }
  }
}

TEST_F(ObjectMakerTest, EachWallKeepsTheHeightAndBaseItWasPlacedWith) {
  ASSERT_TRUE(Run(SimpleObjectMaker, Pen(100, 40, "+v") + Typed("50 and more", "height") +
                                         Pen(100, 140, "+n") + Typed("-5", "base") + Pen(10, 140, "+s") +
                                         "line " + Path("walls.3d") + "\n" + kLeave));
  EXPECT_EQ(Written("walls.3d"), (std::vector<FilePoint>{{10, 1, 40},
                                                         {100, 1, 40},
                                                         {100, 31, 40},
                                                         {10, 31, 40},
                                                         // the second starts where the first ends
                                                         {100, 1, 40},
                                                         {100, 1, 140},
                                                         {100, 51, 140},
                                                         {100, 51, 40},
                                                         {100, -5, 140},
                                                         {10, -5, 140},
                                                         {10, 45, 140},
                                                         {100, 45, 140}}));
  EXPECT_TRUE(ShowsText(shots.at("height").picture, 30, 50, "enter high of sqiur (now- 30", Scene.DrawColor));
  EXPECT_TRUE(ShowsText(shots.at("base").picture, 30, 50, "enter null point z (now- 1", Scene.DrawColor));
  EXPECT_EQ(machine().ToneCount(), 1);
}

TEST_F(ObjectMakerTest, AnAnswerRedrawsTheProfileAFlickerWiped) {
  // At (50, 40) the flicker from the end of the placed segment wipes its right half in black.
  ASSERT_TRUE(Run(SimpleObjectMaker, Pen(100, 40, "+") + "mouse at 50 40\nidle 1\n" + Pen(100, 200, "v") +
                                         "line x\ndump after\n" + kLeave));
  const Picture& after = shots.at("after").picture;
  EXPECT_EQ(Profile.ProfileHeight[1], 30);  // no number: the height stays
  // Only the flicker after the answer, from the end down to the pen, took a pixel.
  for (int x = 10; x < 100; ++x) ASSERT_EQ(At(after, x, 40), Scene.DrawColor) << x;
  EXPECT_FALSE(ShowsText(after, 30, 50, "enter high of sqiur (now- 30", Scene.DrawColor));
  EXPECT_EQ(std::count(after.begin(), after.end(), Scene.DrawColor), 90);
}

TEST_F(ObjectMakerTest, PenUpPlacesAWallOfZeroWidthAndTheRightButtonPutsThePenDown) {
  ASSERT_TRUE(Run(SimpleObjectMaker, Pen(100, 40, "]") + Pen(50, 80, "+") +
                                         "mouse buttons 2\nidle 1\nmouse buttons 0\n" + Pen(90, 80, "+s") +
                                         "line " + Path("up.3d") + "\n" + kLeave));
  EXPECT_EQ(Written("up.3d"), (std::vector<FilePoint>{{50, 1, 80},
                                                      {50, 1, 80},
                                                      {50, 31, 80},
                                                      {50, 31, 80},
                                                      {50, 1, 80},
                                                      {90, 1, 80},
                                                      {90, 31, 80},
                                                      {50, 31, 80}}));
}

TEST_F(ObjectMakerTest, TheKeysMoveThePenBySevenAndSegmentsChain) {
  ASSERT_TRUE(Run(SimpleObjectMaker, "keys kkkkmm+jii+\\s\n" + kLeave, false));
  EXPECT_EQ(Profile.ProfileCount, 7);
  const std::vector<int> x(Profile.ProfileX.begin() + 1, Profile.ProfileX.begin() + 7);
  const std::vector<int> y(Profile.ProfileY.begin() + 1, Profile.ProfileY.begin() + 7);
  EXPECT_EQ(x, (std::vector<int>{10, 38, 38, 31, 31, 31}));
  EXPECT_EQ(y, (std::vector<int>{40, 54, 54, 40, 40, 40}));  // space places the pen's point
}

TEST_F(ObjectMakerTest, TheLeftButtonBeepsAndPlacesOnEveryPassItIsHeld) {
  // Two passes with the button held: the third pass's mouse reading lets it go.
  ASSERT_TRUE(Run(SimpleObjectMaker, "mouse at 100 40\nmouse buttons 1\nidle 3\nmouse buttons 0\n" + kLeave));
  EXPECT_EQ(Profile.ProfileCount, 5);
  EXPECT_EQ(std::vector<int>(Profile.ProfileX.begin() + 1, Profile.ProfileX.begin() + 5),
            (std::vector<int>{10, 100, 100, 100}));
  EXPECT_EQ(machine().ToneCount(), 1 + 2);
}

TEST_F(ObjectMakerTest, PlaneQuadsComeFromPairsOfSegments) {
  // p0 -> p1 -> p2, pen up to p3, then p3 -> p4 -> p5.
  ASSERT_TRUE(Run(PlaneObjectMaker, Pen(100, 40, "+") + Pen(100, 140, "+]") + Pen(200, 200, "]") +
                                        Pen(300, 200, "+") + Pen(300, 300, "+s") +
                                        Typed(Path("plane.3d"), "name") + kLeave));
  EXPECT_EQ(Written("plane.3d"), (std::vector<FilePoint>{{10, 31, 40},
                                                         {100, 31, 40},
                                                         {100, 31, 40},
                                                         {100, 31, 140},
                                                         {200, 31, 200},
                                                         {300, 31, 200},
                                                         {300, 31, 200},
                                                         {300, 31, 300}}));
  const json& asked = shots.at("name").dump["screen"];
  EXPECT_EQ(asked["mode"], "text80");
  EXPECT_EQ(asked["text"][0], "9");
  EXPECT_EQ(asked["text"][1], "name of file");
  EXPECT_EQ(Sys().screen.mode, ScreenMode::Graphics);
}

TEST_F(ObjectMakerTest, TwoSegmentsMakeOneQuadAtTheirLevel) {
  ASSERT_TRUE(Run(PlaneObjectMaker,
                  Pen(100, 40, "+") + Pen(100, 140, "+s") + "line " + Path("one.3d") + "\n" + kLeave));
  EXPECT_EQ(dir.Read("one.3d").size(), 26u);
  EXPECT_EQ(Written("one.3d"),
            (std::vector<FilePoint>{{10, 31, 40}, {100, 31, 40}, {100, 31, 40}, {100, 31, 140}}));
}

TEST_F(ObjectMakerTest, TheBasePromptPlacesASegmentAtOnceAndEachQuadTakesItsFirstSegmentsLevel) {
  // Segments 1 and 2 at base 1, then from the prompt segment 3 at base 5 and segment 4 at
  // base 9, both of zero length: the pen stays at (100, 140).
  ASSERT_TRUE(Run(PlaneObjectMaker, Pen(100, 40, "+") + Pen(100, 140, "+n") + Typed("5", "prompt") +
                                        "keys n\nline 9\nkeys s\nline " + Path("levels.3d") + "\n" + kLeave));
  EXPECT_EQ(Profile.ProfileCount, 9);
  EXPECT_EQ(std::vector<int>(Profile.ProfileBase.begin() + 1, Profile.ProfileBase.begin() + 5),
            (std::vector<int>{1, 1, 5, 9}));
  EXPECT_EQ(Written("levels.3d"), (std::vector<FilePoint>{{10, 31, 40},
                                                          {100, 31, 40},
                                                          {100, 31, 40},
                                                          {100, 31, 140},
                                                          {100, 35, 140},
                                                          {100, 35, 140},
                                                          {100, 35, 140},
                                                          {100, 35, 140}}));
  const json& prompt = shots.at("prompt").dump["screen"];
  EXPECT_EQ(prompt["mode"], "text80");
  EXPECT_EQ(prompt["text"][0], "enter null point z (now- 1 )");
  EXPECT_EQ(prompt["text"][1], "5");
  EXPECT_EQ(Sys().screen.mode, ScreenMode::Graphics);
}

TEST_F(ObjectMakerTest, AnOddLastPlaneSegmentRepeatsItsEndAndStart) {
  // Slots 7 and 8 hold an earlier drawing's points; they must not leak into the quad.
  Profile.ProfileX[7] = 777;
  Profile.ProfileY[8] = 888;
  ASSERT_TRUE(Run(PlaneObjectMaker, Pen(100, 40, "+") + Pen(100, 140, "+") + Pen(20, 140, "+s") + "line " +
                                        Path("odd.3d") + "\n" + kLeave));
  const std::vector<FilePoint> points = Written("odd.3d");
  ASSERT_EQ(points.size(), 8u);
  EXPECT_EQ(std::vector<FilePoint>(points.begin() + 4, points.end()),
            (std::vector<FilePoint>{{100, 31, 140}, {20, 31, 140}, {20, 31, 140}, {100, 31, 140}}));
}

TEST_F(ObjectMakerTest, TheKeyVDoesNothingInThePlaneMaker) {
  ASSERT_TRUE(Run(PlaneObjectMaker, Pen(100, 40, "v") + "dump v\nkeys +\n" + kLeave));
  const Shot& v = shots.at("v");
  EXPECT_EQ(v.dump["screen"]["mode"], "graphics");
  EXPECT_EQ(v.dump["ProfileCount"], 1);
  EXPECT_FALSE(ShowsText(v.picture, 30, 50, "enter high of sqiur (now- 30", Scene.DrawColor));
  EXPECT_EQ(Profile.ProfileCount, 3);
  EXPECT_EQ(Profile.ProfileHeight[1], 30);
}

TEST_F(ObjectMakerTest, TheHundredAndFirstSegmentIsRefused) {
  std::string script;
  for (int k = 1; k <= 101; ++k) script += Pen(100 + k, 40, "+");
  for (auto maker : {SimpleObjectMaker, PlaneObjectMaker}) {
    const bool simple = maker == SimpleObjectMaker;
    ASSERT_TRUE(Run(maker, script + "dump full\nkeys s\nline " + Path("full.3d") + "\n" + kLeave));
    const Shot& full = shots.at("full");
    EXPECT_EQ(full.dump["ProfileCount"], 201);
    EXPECT_EQ(full.dump["ProfileSegment"], 101);
    EXPECT_EQ(test::DumpSlots(full.dump, "ProfileX", 199, 202), (std::vector<int>{199, 200, 0, 0}));
    EXPECT_EQ(full.dump["beeps"], 2);  // entry, refusal
    EXPECT_TRUE(ShowsText(full.picture, 30, 70, "no room: 100 segments are placed", kYellow));
    const std::vector<FilePoint> points = Written("full.3d");
    ASSERT_EQ(points.size(), simple ? 400u : 200u);
    EXPECT_EQ(points.back().x, simple ? 199 : 200);  // the last corner of the 100th segment's piece
  }
}

TEST_F(ObjectMakerTest, PlacingWaitsLongerInTheSimpleMaker) {
  struct Case {
    void (*maker)();
    int wait;
  };
  for (auto [maker, wait] : {Case{SimpleObjectMaker, 14}, Case{PlaneObjectMaker, 10}}) {
    auto now = [this] {
      const ClockTime t = machine().ReadClock();
      return ((t.hours * 60L + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
    };
    ASSERT_TRUE(Run(maker, kLeave));
    const long without = now();
    ASSERT_TRUE(Run(maker, Pen(100, 40, "+") + kLeave));
    const long with = now();
    EXPECT_EQ(with - without, wait + 1) << wait;  // a wait of n reads the clock n + 1 times
  }
}

TEST_F(ObjectMakerTest, AFileThatCannotBeWrittenIsReportedAndDrawingGoesOn) {
  ASSERT_TRUE(Run(SimpleObjectMaker, Pen(100, 40, "+s") + "line " + Path("nodir/wall.3d") +
                                         "\ndump report\nkeys x\n" + Pen(100, 140, "+s") + "line " +
                                         Path("wall.3d") + "\n" + kLeave));
  const Picture& report = shots.at("report").picture;  // waiting for a key
  EXPECT_GT(std::count(report.begin(), report.end(), kLightRed), 0);
  EXPECT_FALSE(dir.Exists("nodir"));
  EXPECT_EQ(Written("wall.3d").size(), 8u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
}

TEST_F(ObjectMakerTest, DrawProfileDividesByTheScale) {
  Profile.ProfileCount = 3;
  Profile.ProfileX[1] = 41;
  Profile.ProfileY[1] = 81;
  Profile.ProfileX[2] = 201;
  Profile.ProfileY[2] = 81;
  Profile.ProfileX[3] = 500;  // beyond the placed segments
  Profile.ProfileY[3] = 500;
  Profile.ProfileX[4] = 600;
  Profile.ProfileY[4] = 500;
  gfx().SetViewPort(0, kSceneTop, 639, 479, true);
  gfx().PutPixel(300, 300, kRed);
  Profile.ProfileScale = 2;
  DrawProfile();
  EXPECT_EQ(At(gfx().pixels, 20, 40), Scene.DrawColor);
  EXPECT_EQ(At(gfx().pixels, 100, 40), Scene.DrawColor);
  EXPECT_EQ(std::count(gfx().pixels.begin(), gfx().pixels.end(), Scene.DrawColor), 81);
}

TEST(ObjectMakerStartup, StartUpSetsTheProfileScale) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  json d = test::RunFromMainLoop(dir, "");
  EXPECT_EQ(d["ProfileScale"], 1);
  EXPECT_EQ(d["ProfileCount"], 0);
  EXPECT_EQ(d["MakerFileName"], "");
  EXPECT_EQ(d["ProfileBase"].size(), 100u);
}

}  // namespace
}  // namespace orb
