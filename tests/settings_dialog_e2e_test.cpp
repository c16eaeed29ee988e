// The settings dialog: its rows, edits, refusals and the values put back, through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "screen_shots.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

// Rows as they stand on opening, row r at index r - 1. Numbers have three decimals and are padded
// to at least six characters, hence the blank before 0.202.
const std::vector<std::string> kShownAtStart = {"count of points (n)......769.000",
                                                "perspective..............500.000",
                                                "horizont (hh)............220.000",
                                                "verticont(vh)............320.000",
                                                "move value...............15.000",
                                                "rotation(radian)......... 0.202",
                                                "current axle x...........320.000",
                                                "current axle y...........240.000",
                                                "current axle z...........12.000",
                                                "mouserotspeed x..........100.000",
                                                "objn... 0.000",
                                                "objukaz... 0.000"};

// Keys on the open dialog that edit row r (from row 1) with the typed line.
std::string Edit(int row, const std::string& typed) {
  // The selection must be on row 1 when these keys arrive, as each m goes one row down. Row 3 with
  // 40000 gives two m, the blank that starts the edit, then the typed line with its Enter.
  return "keys " + std::string(static_cast<size_t>(row - 1), 'm') + "\\s\nline " + typed + "\n";
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::PiceModel()); }
  // Gives the state at the end of the script; anything to be checked midway has to be dumped to a
  // file by the script itself.
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  // Text lines of a screen dumped while the dialog is open, counted from 0, so screen row 13 is
  // index 12. The mode check catches a dump taken on the graphics screen.
  std::vector<std::string> Rows(const std::string& name) {
    std::ifstream in(dir / name);
    json d = json::parse(in);
    EXPECT_EQ(d["screen"]["mode"], "text80") << name;
    return d["screen"]["text"].get<std::vector<std::string>>();
  }
  test::ScratchDir dir;
};

TEST_F(SettingsTest, OpensWithABeepOnRowOneFromEveryWayIn) {
  // F4, a click on the bar's settings zone, and "view attributes" in the command list.
  for (const char* way :
       {"fkey 4\n", "mouse at 300 5\nmouse buttons 1\nidle 1\nidle 1\nmouse buttons 0\n", "keys qmmm+\n"}) {
    // The dump and the screenshot come before the closing keys, since the text screen is gone once
    // the dialog closes.
    json d = Run(std::string(way) + "dump open.json\nscreenshot open.png\nkeys \\ex\\e\n");
    std::vector<std::string> rows = Rows("open.json");
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 12), kShownAtStart) << way;
    EXPECT_EQ(rows[12], "") << way;
    test::Shot s = test::ReadShot(dir / "open.png");
    EXPECT_EQ(test::TextCellColours(s, 1, 1).background, 1) << way;  // the selection, on blue
    EXPECT_EQ(test::TextCellColours(s, 1, 1).text, 14) << way;
    // The text of row 1 is 32 characters long, so columns 32 and 33 lie on either side of its end.
    EXPECT_EQ(test::TextCellColours(s, 32, 1).background, 1) << way;
    EXPECT_EQ(test::TextCellColours(s, 33, 1).background, 0) << way;  // past the text: as cleared
    for (int r = 2; r <= 12; ++r) {
      EXPECT_EQ(test::TextCellColours(s, 1, r).background, 0) << way << r;
      EXPECT_EQ(test::TextCellColours(s, 1, r).text, 14) << way << r;
    }
  }
  json d = Run("fkey 4\nkeys \\ex\n");
  // Start-up alone beeps 8 times; the dialog adds one.
  EXPECT_EQ(d["beeps"], 8 + 1);
}

TEST_F(SettingsTest, EscapeWaitsForOneMoreKeyAndPutsBackEveryRow) {
  // The script ends right after Escape, so the state is caught with the dialog still open and
  // nothing put back yet. That makes it the reference for the fields compared below.
  json waiting = Run("fkey 4\nkeys \\e\n");
  EXPECT_EQ(waiting["screen"]["mode"], "text80");
  json closed = Run("fkey 4\nkeys \\e\nkeys x\n");
  EXPECT_EQ(closed["screen"]["mode"], "graphics");
  EXPECT_EQ(closed["screen"]["viewport"], json({0, 21, 639, 479}));  // the main loop draws the bar again
  for (const char* field : {"PointCount", "Perspective", "HorizonY", "VerticalX", "MoveStep", "RotationStep",
                            "AxleX", "AxleY", "AxleZ", "MouseRotSpeed"})
    EXPECT_EQ(closed[field], waiting[field]) << field;
}

TEST_F(SettingsTest, ValuesAreRoundedToEvenAndKeepTheLow16Bits) {
  struct Case {
    int row;
    std::string typed;
    const char* field;
    double stored;
  };
  // Halves go to the even neighbour: 7.5 gives 8 but 6.5 gives 6. The low 16 bits are then read as
  // a signed number, so -70000.4 becomes -70000 and is stored as -4464, while 32767.5 rounds to
  // 32768 and wraps to -32768. Row 6 is a real value and skips both steps. Text after the number
  // is ignored.
  const std::vector<Case> cases = {
      {5, "7.5", "MoveStep", 8},
      {5, "6.5", "MoveStep", 6},
      {5, "-2.5", "MoveStep", -2},
      {6, "0.05", "RotationStep", 0.05},
      {6, "-1.23456789012", "RotationStep", -1.23456789012},
      {6, "-3e9", "RotationStep", -3e9},  // stored as typed: no 16-bit rounding to fit
      {6, "1e20", "RotationStep", 1e20},
      {3, "40000", "HorizonY", 40000 - 65536},
      {9, "-70000.4", "AxleZ", -70000 + 131072 - 65536},
      {4, "1e3", "VerticalX", 1000},
      {1, "5", "PointCount", 5},
      {2, "0.6", "Perspective", 1},
      {10, "-7", "MouseRotSpeed", -7},
      {7, "32767.5", "AxleX", -32768},
      {8, "  12   and the rest", "AxleY", 12},
  };
  for (const Case& c : cases) {
    json d = Run("fkey 4\n" + Edit(c.row, c.typed) + "keys \\ex\n");
    EXPECT_EQ(d[c.field].get<double>(), c.stored) << c.row << " " << c.typed;
  }
  // The edit is shown at once but put back only when the dialog closes.
  json open = Run("fkey 4\n" + Edit(5, "7.5") + "dump edited.json\nkeys \\e\n");
  // The row shows 7.500 as typed; the rounding to 8 belongs to the storing, which has not happened
  // here because Escape still waits for its second key.
  EXPECT_EQ(Rows("edited.json")[4], "move value............... 7.500");
  EXPECT_EQ(open["MoveStep"], 15);
}

TEST_F(SettingsTest, RowsElevenAndTwelveAreShownButNeverStored) {
  // The selection stays on the edited row, so a single m leads from row 11 to row 12.
  json d = Run("fkey 4\n" + Edit(11, "9") + "keys m\\s\nline 77\ndump edited.json\nkeys \\ex\n");
  EXPECT_EQ(Rows("edited.json")[10], "objn... 9.000");
  EXPECT_EQ(Rows("edited.json")[11], "objukaz...77.000");
  EXPECT_EQ(d["ObjectCount"], 0);
  EXPECT_EQ(d["ObjectStart"][0], 0);
}

TEST_F(SettingsTest, RaisingACutCountBringsBackTheOldSlots) {
  json d =
      Run("fkey 4\n" + Edit(1, "5") + "keys \\ex\ndump cut.json\nfkey 4\n" + Edit(1, "769") + "keys \\ex\n");
  // This dump is taken after the dialog has closed, so Rows, which expects a text screen, does not
  // fit it.
  std::ifstream in(dir / "cut.json");
  EXPECT_EQ(json::parse(in)["PointCount"], 5);
  EXPECT_EQ(d["PointCount"], 769);
  // Lowering the count leaves the coordinates beyond it in place, so raising it again must give
  // the same array as a run without edits.
  EXPECT_EQ(d["PointX"], Run("")["PointX"]);
}

TEST_F(SettingsTest, UnusableRepliesAreRefusedWithANoticeAndTheRowKeepsItsValue) {
  struct Case {
    int row;
    std::string typed;
    std::string notice;  // empty: accepted
  };
  // Checks look at more than the wrapped result. For row 2, 0.4 rounds to 0 and is refused, 70000
  // wraps to 4464 and passes, but -65000 is refused although it would wrap to 536. In row 10,
  // 65536 would wrap to the forbidden 0; in row 1, 65537 would wrap to a valid 1. For row 7 the
  // limit is the 32-bit range after rounding: 2147483647.4 still fits, 2147483647.5 rounds up past
  // it.
  const std::vector<Case> cases = {
      {2, "0", "the perspective must be above 0: it keeps its value"},
      {2, "0.4", "the perspective must be above 0: it keeps its value"},
      {2, "40000", "too large: it keeps its value"},  // would store -25536
      {2, "99999999", "too large: it keeps its value"},
      {2, "70000", ""},  // stores 4464
      {2, "-65000", "the perspective must be above 0: it keeps its value"},
      {2, "1", ""},
      {10, "0", "the mouse speed must not be 0: it keeps its value"},
      {10, "65536", "too large: it keeps its value"},
      {1, "0", "the count of points must be 1 to 3001: it keeps its value"},
      {1, "3002", "the count of points must be 1 to 3001: it keeps its value"},
      {1, "65537", "the count of points must be 1 to 3001: it keeps its value"},
      {1, "3001", ""},
      {5, "abc", "not a number: the row keeps its value"},
      {11, "nan", "not a number: the row keeps its value"},
      {7, "2147483647.4", ""},
      {7, "2147483647.5", "too large: the row keeps its value"},
      {9, "-3e9", "too large: the row keeps its value"},
      {6, "-3e9", ""},
      {6, "1e20", ""},
      {6, "1e999", "too large: the row keeps its value"},  // beyond the real type
      {6, "x", "not a number: the row keeps its value"},
  };
  for (const Case& c : cases) {
    // The first dump holds the notice, and the x that follows has to clear it before the second.
    json d = Run("fkey 4\n" + Edit(c.row, c.typed) + "dump typed.json\nkeys x\ndump next.json\nkeys \\ex\n");
    std::vector<std::string> rows = Rows("typed.json");
    EXPECT_EQ(rows[12], c.notice) << c.row << " " << c.typed;
    EXPECT_EQ(Rows("next.json")[12], "") << "the notice goes with the next key";
    // An unchanged row text counts as a refusal, so an accepted case must not type the value its
    // row starts with.
    const bool kept = rows[static_cast<size_t>(c.row - 1)] == kShownAtStart[static_cast<size_t>(c.row - 1)];
    EXPECT_EQ(kept, !c.notice.empty()) << c.row << " " << c.typed;
  }
  // A refused value must not reach the program's state on closing either.
  json d = Run("fkey 4\n" + Edit(2, "0") + "keys \\ex\n");
  EXPECT_EQ(d["Perspective"], 500);
  // The notice stands out in light red.
  Run("fkey 4\n" + Edit(2, "0") + "screenshot notice.png\nkeys \\ex\n");
  EXPECT_EQ(test::TextCellColours(test::ReadShot(dir / "notice.png"), 1, 13).text, 12);
}

TEST_F(SettingsTest, TheEditKeyOutsideTheRowsChangesNothing) {
  // From row 1, one i goes above the first row and twelve m go to row 13, below the last.
  for (const std::string& keys : {std::string("i"), std::string(12, 'm')}) {
    // Both edit keys are tried, + before the dump and the blank after it. Ending on the graphics
    // screen shows that the blank opened no question that would have taken the closing keys.
    json d = Run("fkey 4\nkeys " + keys + "+\ndump after.json\nkeys \\s\\ex\n");
    std::vector<std::string> rows = Rows("after.json");
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 12), kShownAtStart) << keys;
    EXPECT_EQ(rows[14], "") << keys;  // no question was asked
    EXPECT_EQ(d["screen"]["mode"], "graphics") << keys;
    EXPECT_EQ(d["Perspective"], 500) << keys;
  }
}

TEST_F(SettingsTest, TheClearTakesTheBackgroundOfTheLastRowWritten) {
  // Eleven m select row 12, which is then written last and on blue. The x causes one more drawing,
  // whose clear takes over that blue.
  Run("fkey 4\nkeys " + std::string(11, 'm') + "x\nscreenshot twelve.png\nkeys \\ex\n");
  test::Shot s = test::ReadShot(dir / "twelve.png");
  EXPECT_EQ(test::TextCellColours(s, 1, 12).background, 1);
  EXPECT_EQ(test::TextCellColours(s, 40, 20).background, 1);  // no text there
  EXPECT_EQ(test::TextCellColours(s, 1, 1).background, 0);
  // Column 40 lies past the text of row 1, so it shows the cleared ground, while column 1 has the
  // row's own background 0.
  EXPECT_EQ(test::TextCellColours(s, 40, 1).background, 1);
}

}  // namespace
}  // namespace orb
