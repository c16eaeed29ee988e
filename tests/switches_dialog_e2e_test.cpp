// The switches dialog, reached through the command list, in the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "objects_support.h"
#include "screen_shots.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

const std::string kOpen = "keys qmmmmmm+\n";  // entry 7 of the command list
const std::vector<const char*> kSwitches = {"ObjectMode",     "TexturesOn",        "MenuVisible",
                                            "UseCurrentAxle", "MoveAxleWithModel", "MouseOn",
                                            "UseConfigFile"};

class SwitchesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::PiceModel()); }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  json Dumped(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  std::vector<bool> Switches(const json& d) {
    std::vector<bool> out;
    for (const char* s : kSwitches) out.push_back(d[s].get<bool>());
    return out;
  }
  test::ScratchDir dir;
};

TEST_F(SwitchesTest, ShowsTheSevenSwitchesWithTheSelectionInBrown) {
  Run(kOpen + "dump open.json\nscreenshot open.png\nkeys m\nscreenshot second.png\nkeys \\e\\e\n");
  json open = Dumped("open.json");
  ASSERT_EQ(open["screen"]["mode"], "text80");
  const std::vector<std::string> rows = open["screen"]["text"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 8),
            (std::vector<std::string>{"objects................FALSE", "textures................FALSE",
                                      "visible menu.............TRUE", "current axle...........TRUE",
                                      "moving current axle.....TRUE", "mouse on/off.............TRUE",
                                      "use configuration file...FALSE", ""}));
  for (const auto& [shot, selected] : {std::pair{"open.png", 1}, std::pair{"second.png", 2}}) {
    test::Shot s = test::ReadShot(dir / shot);
    for (int r = 1; r <= 7; ++r) {
      EXPECT_EQ(test::TextCellColours(s, 1, r).text, r == selected ? 6 : 14) << shot << r;
      EXPECT_EQ(test::TextCellColours(s, 1, r).background, 0) << shot << r;
    }
  }
}

TEST_F(SwitchesTest, FlipsShowAtOnceAndTakeEffectWhenTheDialogCloses) {
  struct Case {
    std::string keys;
    std::vector<bool> after;
  };
  const std::vector<Case> cases = {
      {"", {false, false, true, true, true, true, false}},
      {"++", {false, false, true, true, true, true, false}},
      {"+m\\s", {true, true, true, true, true, true, false}},
      {"mm+m+m+", {false, false, false, false, false, true, false}},
      {"mmmmm+m+", {false, false, true, true, true, false, true}},
      {"mmm+", {false, false, true, false, true, true, false}},   // "current axle" alone
      {"mmmm+", {false, false, true, true, false, true, false}},  // "moving current axle" alone
      {"i+", {false, false, true, true, true, true, false}},      // no row: nothing flips
      {"mmmmmmm+", {false, false, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    Run(kOpen + "keys " + c.keys + "\ndump open.json\nkeys \\e\ndump closed.json\nkeys \\e\n");
    json open = Dumped("open.json");
    // Nothing changes while the dialog is open; the rows show the flips.
    EXPECT_EQ(Switches(open), (std::vector<bool>{false, false, true, true, true, true, false})) << c.keys;
    for (size_t r = 0; r < c.after.size(); ++r) {
      const std::string row = open["screen"]["text"][r].get<std::string>();
      EXPECT_EQ(row.substr(row.find_last_of('.') + 1), c.after[r] ? "TRUE" : "FALSE") << c.keys << r;
    }
    json closed = Dumped("closed.json");
    EXPECT_EQ(Switches(closed), c.after) << c.keys;
    EXPECT_EQ(closed["screen"]["mode"], "graphics") << c.keys;
  }
}

TEST_F(SwitchesTest, TheSwitchesActOnTheNextCommands) {
  struct Case {
    std::string flips;
    bool menu_bar;        // the bar survives the redraw
    bool filled;          // quads filled in blue and light blue
    int redraws_per_key;  // a move key with the mouse off redraws twice
  };
  const std::vector<Case> cases = {
      {"", true, false, 1}, {"m+m+mmm+", false, true, 2},  // textures on, menu off, mouse off
  };
  for (const Case& c : cases) {
    Run(kOpen + "keys " + c.flips + "\\e\\e\nkeys w\ndump before.json\nkeys k\nidle 1\n");
    const json before = Dumped("before.json");
    const json after = Dumped("dump.json");
    EXPECT_EQ(after["redraws"].get<int>() - before["redraws"].get<int>(), c.redraws_per_key) << c.flips;
    test::Shot s = test::ReadShot(dir / "shot.png");
    EXPECT_EQ(s.At(300, 5) == 13, c.menu_bar) << c.flips;
    EXPECT_EQ(s.Count(1, 0, 21, 639, 479) + s.Count(9, 0, 21, 639, 479) > 1000, c.filled) << c.flips;
  }
}

TEST_F(SwitchesTest, CurrentAxleAndMovingCurrentAxleActAlone) {
  // One object with its axle point (320, 240, 50) about y; the model moved by 15 in x, then
  // "Calculate angles", which takes the object's axle or, with "current axle" off, asks.
  const test::ObjectModel one{{{1, 320, 240, 50, 2}}, test::CountingPoints(4, 100)};
  one.WriteTo(dir, "one.obj");
  const std::string load = test::LoadObjectsScript("one.obj") + test::SelectObjectScript("1");
  struct Case {
    std::string flip;
    std::string reply;  // to " o(1),o(2),o(3) "
    int pivot_a, pivot_b;
    int axle_x;  // AxleX and the object's axle x after the move
  };
  for (const Case& c : {Case{"", "", 335, 50, 335},               // the object's (335, 0, 50): x/z
                        {"mmm+", "line 0 100 0\n", 0, 100, 335},  // as typed: x/y
                        {"mmmm+", "", 320, 50, 320}}) {           // the axles stay put
    json d =
        Run(load + kOpen + "keys " + c.flip + "\\e\\e\nkeys k\nfkey 5\nkeys m+\n" + c.reply + "keys \\e\n");
    EXPECT_EQ(d["PivotA"], c.pivot_a) << c.flip;
    EXPECT_EQ(d["PivotB"], c.pivot_b) << c.flip;
    EXPECT_EQ(d["AxleX"], c.axle_x) << c.flip;
    EXPECT_EQ(d["AxisPosX"][0], c.axle_x) << c.flip;
  }
}

}  // namespace
}  // namespace orb
