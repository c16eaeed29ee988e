// The objects overview and the object attributes dialog, through the real program and alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/object_table.h"
#include "machine/graphics.h"
#include "screen_shots.h"
#include "support.h"
#include "ui/object_attributes.h"

namespace orb {
namespace {

using nlohmann::json;

// Command list entry 9 appends eight.3d as object 1; entry 8 opens the overview, its entry 2 the dialog.
const std::string kLoadAndOpen = "keys qmmmmmmmm+\nkeys x\nline eight.3d\nkeys i+\nkeys m+\n";
const std::string kClose = "keys \\e\\e\\e\n";  // dialog, overview, command list

// Keys on the open dialog that move the selection by `steps` rows and edit that row.
std::string Edit(int steps, const std::string& typed) {
  // Positive steps press m to go down and negative ones press i to go up; 0 presses neither, so
  // the space edits the row already selected. Steps count from wherever the previous keys left the
  // selection, so two calls of Edit(1, ...) on a fresh dialog edit rows 2 and 3.
  return "keys " + std::string(static_cast<size_t>(std::abs(steps)), steps > 0 ? 'm' : 'i') + "\\s\nline " +
         typed + "\n";
}

// Every value has three decimals and is padded on the left to at least six characters: 1.000 gets
// a blank, 50.000 touches the dots and 320.000 makes its line one character longer.
const std::vector<std::string> kObjectOne = {
    "Object             ....... 1.000",  "axis x boolean  .......... 1.000",
    "axis y boolean ........... 1.000",  "axis z boolean  .......... 1.000",
    "axis x coordinates .......320.000", "axis y coordinates   .....240.000",
    "axis z coordinates .......50.000",  "max plus rotation  (rad).. 0.000",
    "max minus rotation (rad).. 0.000",  "current rotation   (rad).. 0.000",
    "Current axis (1x,2y,3z)... 0.000"};

// Names of the dumped arrays. The first ten stand in the order of dialog rows 2 to 11; ObjectStart
// has no row and is listed so that a stray write to it is noticed too.
const std::vector<const char*> kTableFields = {
    "AxisXOn",         "AxisYOn",          "AxisZOn",         "AxisPosX",    "AxisPosY",   "AxisPosZ",
    "MaxPlusRotation", "MaxMinusRotation", "CurrentRotation", "CurrentAxis", "ObjectStart"};

// Scripts leave their dumps and screenshots in the test's one scratch directory. A later run that
// uses the same file name replaces the file, so its rows must be checked before that run starts.
class ObjectAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
  }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  // Reads the text screen from a dump that must have been taken while the dialog was up, since the
  // screen is back in graphics once it closes. The result is cut to count rows, indexed from 0;
  // ask for 13 or more to reach the notice at index 12.
  std::vector<std::string> Rows(const std::string& name, size_t count = 11) {
    std::ifstream in(dir / name);
    json d = json::parse(in);
    EXPECT_EQ(d["screen"]["mode"], "text80") << name;
    std::vector<std::string> rows = d["screen"]["text"].get<std::vector<std::string>>();
    rows.resize(count);
    return rows;
  }
  test::ScratchDir dir;
};

TEST_F(ObjectAttributesTest, OpensOnObjectOneWithItsElevenRows) {
  Run(kLoadAndOpen + "dump open.json\nscreenshot open.png\n" + kClose);
  EXPECT_EQ(Rows("open.json", 12), [] {
    std::vector<std::string> rows = kObjectOne;
    rows.push_back("");
    return rows;
  }());
  test::Shot s = test::ReadShot(dir / "open.png");
  // Screen rows count from 1 here, while the vector from Rows counts from 0. Only the selected
  // row, the first on opening, has background 1.
  for (int r = 1; r <= 11; ++r) {
    EXPECT_EQ(test::TextCellColours(s, 1, r).background, r == 1 ? 1 : 0) << r;
    EXPECT_EQ(test::TextCellColours(s, 1, r).text, 14) << r;
  }
}

TEST_F(ObjectAttributesTest, PlusStoresEveryRowAndStepsMinusStepsBack) {
  json d = Run(kLoadAndOpen + Edit(1, "0.6") + Edit(1, "1.5") + Edit(1, "0.5") + Edit(1, "70000") +
               Edit(1, "-3.5") + Edit(1, "2.5") + Edit(1, "0.123456789") + Edit(1, "-1e-3") +
               Edit(1, "7.25") + Edit(1, "259") + "keys +\ndump two.json\nkeys -\ndump back.json\n" + kClose);
  // Object 2 has never been filled in, so its rows show zeros rather than the values just typed
  // for object 1.
  EXPECT_EQ(Rows("two.json")[0], "Object             ....... 2.000");
  EXPECT_EQ(Rows("two.json")[4], "axis x coordinates ....... 0.000");
  const std::vector<std::string> back = Rows("back.json");
  // These rows were read back from the table after the step to object 2 and back, so they show the
  // converted values: 70000 has become 4464 and 259 has become 3. The rotations are cut to three
  // decimals only on the screen.
  EXPECT_EQ(back, (std::vector<std::string>{
                      "Object             ....... 1.000", "axis x boolean  .......... 1.000",
                      "axis y boolean ........... 0.000", "axis z boolean  .......... 0.000",
                      "axis x coordinates .......4464.000", "axis y coordinates   .....-4.000",
                      "axis z coordinates ....... 2.000", "max plus rotation  (rad).. 0.123",
                      "max minus rotation (rad)..-0.001", "current rotation   (rad).. 7.250",
                      "Current axis (1x,2y,3z)... 3.000"}));
  // Slot 0 of a dumped array is object 1, because entry 0 of the table is not dumped. Whole-number
  // rows round ties to the even neighbour, so -3.5 gives -4 and 2.5 gives 2. Coordinates then keep
  // their low 16 bits (70000 - 65536 = 4464) and the current axis its low 8 bits (259 - 256 = 3).
  EXPECT_EQ(d["AxisXOn"][0], 1);
  EXPECT_EQ(d["AxisYOn"][0], 0);  // 1.5 rounds to 2
  EXPECT_EQ(d["AxisZOn"][0], 0);  // 0.5 rounds to 0
  EXPECT_EQ(d["AxisPosX"][0], 70000 - 65536);
  EXPECT_EQ(d["AxisPosY"][0], -4);
  EXPECT_EQ(d["AxisPosZ"][0], 2);
  EXPECT_EQ(d["MaxPlusRotation"][0], 0.123456789);
  EXPECT_EQ(d["MaxMinusRotation"][0], -1e-3);
  EXPECT_EQ(d["CurrentRotation"][0], 7.25);
  EXPECT_EQ(d["CurrentAxis"][0], 3);
  EXPECT_EQ(d["AxisPosX"][1], 0);  // object 2 stored as it was shown
  // Storing object 2 from the dialog does not make it a used object; the count still covers just
  // the one that was loaded.
  EXPECT_EQ(d["ObjectCount"], 1);
}

TEST_F(ObjectAttributesTest, TheRotationRowsTakeAnyFiniteReal) {
  // Rows 8 to 10 store the real itself: nothing is rounded, so no size is refused.
  json d = Run(kLoadAndOpen + Edit(7, "3e9") + Edit(1, "-1e20") + Edit(1, "1.5e300") +
               "dump typed.json\nkeys +\n" + kClose);
  // Thirteen rows take in index 12, where a refusal would have left its notice.
  const std::vector<std::string> rows = Rows("typed.json", 13);
  EXPECT_EQ(rows[7], "max plus rotation  (rad)..3000000000.000");
  EXPECT_EQ(rows[8], "max minus rotation (rad)..-100000000000000000000.000");
  // Too wide for its line in fixed point: with an exponent.
  EXPECT_EQ(rows[9], "current rotation   (rad)..1.50000000000E+300");
  EXPECT_EQ(rows[10], kObjectOne[10]);
  EXPECT_EQ(rows[12], "");  // no notice
  EXPECT_EQ(d["MaxPlusRotation"][0], 3e9);
  EXPECT_EQ(d["MaxMinusRotation"][0], -1e20);
  EXPECT_EQ(d["CurrentRotation"][0], 1.5e300);
}

TEST_F(ObjectAttributesTest, EscapeLeavesWithoutStoringTheEditsSinceTheLastStep) {
  // The edit is followed by Escape at once, after another key, or after a move to the next row.
  // None of these may store it, so the table keeps the 320 it had after loading.
  for (const char* keys : {"\\e", "x\\e", "m\\e"}) {
    json d = Run(kLoadAndOpen + Edit(4, "100") + "keys " + keys + "\nkeys \\e\\e\n");
    EXPECT_EQ(d["AxisPosX"][0], 320) << keys;
    EXPECT_EQ(d["screen"]["mode"], "graphics") << keys;
  }
  // Row 1 names the object that "+" stores into; Escape after editing it discards everything.
  json seven = Run(kLoadAndOpen + Edit(0, "7") + Edit(4, "-9") + "keys +\ndump eight.json\n" + kClose);
  // DumpSlots takes object numbers, both ends included. Typing 7 into row 1 changes only the
  // target and does not load object 7's values, so the 240 still shown from object 1 is stored
  // there along with the edited -9.
  EXPECT_EQ(test::DumpSlots(seven, "AxisPosX", 6, 8), (std::vector<int>{0, -9, 0}));
  EXPECT_EQ(test::DumpSlots(seven, "AxisPosY", 6, 8), (std::vector<int>{0, 240, 0}));
  EXPECT_EQ(seven["AxisPosX"][0], 320);
  EXPECT_EQ(Rows("eight.json")[0], "Object             ....... 8.000");
  json discarded = Run(kLoadAndOpen + Edit(0, "7") + Edit(4, "-9") + kClose);
  EXPECT_EQ(test::DumpSlots(discarded, "AxisPosX", 1, 8), (std::vector<int>{320, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ObjectAttributesTest, ObjectZeroShowsZerosAndStoresNothing) {
  const json untouched = Run(kLoadAndOpen + kClose);
  // "-" on object 1, "+" on object 255, and 256 typed into row 1 all reach object 0.
  json d = Run(kLoadAndOpen + "keys -\ndump zero.json\n" + Edit(4, "9") + "keys +\ndump one.json\n" +
               Edit(-4, "256") + Edit(4, "5") + "keys +\n" + kClose);
  // The selection stays on row 5 while "-" and "+" change the object, which is why the script
  // later needs Edit(-4, ...) to get back to row 1.
  EXPECT_EQ(Rows("zero.json"),
            (std::vector<std::string>{"Object             ....... 0.000", "axis x boolean  .......... 0.000",
                                      "axis y boolean ........... 0.000", "axis z boolean  .......... 0.000",
                                      "axis x coordinates ....... 0.000", "axis y coordinates   ..... 0.000",
                                      "axis z coordinates ....... 0.000", "max plus rotation  (rad).. 0.000",
                                      "max minus rotation (rad).. 0.000", "current rotation   (rad).. 0.000",
                                      "Current axis (1x,2y,3z)... 0.000"}));
  EXPECT_EQ(Rows("one.json"), kObjectOne);
  // Whole arrays are compared, so an edit made on object 0 that landed in any dumped slot would
  // show up, not just one in object 1.
  for (const char* field : kTableFields) EXPECT_EQ(d[field], untouched[field]) << field;

  // From 255 the first "+" stores and wraps to object 0, and the second stores nothing and reaches
  // object 1. This run writes zero.json and one.json again, so the checks on the earlier dumps
  // have to come before it.
  json wrap = Run(kLoadAndOpen + Edit(0, "255") + "keys +\ndump zero.json\nkeys +\ndump one.json\n" + kClose);
  EXPECT_EQ(Rows("zero.json")[0], "Object             ....... 0.000");
  EXPECT_EQ(Rows("one.json")[0], "Object             ....... 1.000");
  EXPECT_EQ(wrap["AxisPosX"][254], 320);  // object 1's rows stored into object 255
}

TEST_F(ObjectAttributesTest, RefusedRepliesKeepTheRowAndOnlySpaceEdits) {
  struct Case {
    int row;  // from 0
    const char* typed;
    const char* notice;
    const char* field;
  };
  // The whole-number rows wrap 70000 but refuse 3e9, which is beyond the signed 32-bit limit of
  // 2147483647. The rotation rows accept 3e9 and refuse 1e999, which no finite double can hold.
  for (const Case& c : {Case{4, "abc", "not a number: the row keeps its value", "AxisPosX"},
                        {4, "-3e9", "too large: the row keeps its value", "AxisPosX"},
                        {10, "3e9", "too large: the row keeps its value", "CurrentAxis"},
                        {1, "1e20", "too large: the row keeps its value", "AxisXOn"},
                        {7, "1e999", "too large: the row keeps its value", "MaxPlusRotation"},
                        {9, "--1", "not a number: the row keeps its value", "CurrentRotation"}}) {
    const json before = Run(kLoadAndOpen + kClose);
    // The "+" after the refused reply stores the rows, so the comparison with the untouched run
    // shows that the old value was kept for storing as well as on the screen.
    json d = Run(kLoadAndOpen + Edit(c.row, c.typed) + "dump typed.json\nkeys +\n" + kClose);
    std::vector<std::string> rows = Rows("typed.json", 13);
    EXPECT_EQ(rows[static_cast<size_t>(c.row)], kObjectOne[static_cast<size_t>(c.row)]) << c.typed;
    EXPECT_EQ(rows[12], c.notice) << c.typed;
    EXPECT_EQ(d[c.field][0], before[c.field][0]) << c.typed;
  }
  // "+" on a row stores and steps; it asks nothing.  Space outside the rows does nothing.
  Run(kLoadAndOpen + "keys mmmm+\ndump plus.json\nkeys iiiii\\s\ndump outside.json\n" + kClose);
  std::vector<std::string> rows = Rows("plus.json", 16);
  EXPECT_EQ(rows[0], "Object             ....... 2.000");
  EXPECT_EQ(rows[14], "");
  // The selection was on row 5, so five presses of i carry it one place above row 1. Had the space
  // opened a prompt there, the dump would have been taken while it waited.
  rows = Rows("outside.json", 16);
  EXPECT_EQ(rows[0], "Object             ....... 2.000");
  EXPECT_EQ(rows[14], "");
}

// The overview's three entries as the painter draws them, with the count where entry 1 wrote it.
Graphics Overview(int selection, const std::string& count) {
  // Builds the expected picture on a separate screen, so that a screenshot can be compared pixel
  // by pixel. The selected entry is in colour 9 and the others in 14, at heights 25, 50 and 75.
  Graphics g;
  g.InitGraph();
  const std::vector<std::string> entries = {"count objects used..........", "view details................",
                                            "exit........................"};
  for (int n = 1; n <= 3; ++n) {
    g.SetColor(n == selection ? 9 : 14);
    g.OutTextXY(20, 25 * n, entries[static_cast<size_t>(n - 1)]);
  }
  g.SetColor(4);
  // An empty count stands for the overview before entry 1 has been used. The number is drawn at
  // height 20, five pixels above the top of its entry's text.
  if (!count.empty()) g.OutTextXY(400, 20, count);
  return g;
}

// Counts the pixels that differ over the full 640 by 480 screen; 0 means the two pictures are
// identical.
int Differing(const test::Shot& s, const Graphics& g) {
  int n = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) n += s.At(x, y) != g.At(x, y);
  return n;
}

TEST_F(ObjectAttributesTest, OverviewWritesTheCountInRedAndBeepsAfterEachEntry) {
  Run("keys qmmmmmmmm+\nkeys x\nline eight.3d\nkeys i+\ndump before.json\nscreenshot open.png\nkeys +\n"
      "screenshot count.png\nkeys mm+\nscreenshot exit.png\ndump after.json\nkeys i\\e\n"
      "dump closed.json\nkeys \\e\n");
  EXPECT_EQ(Differing(test::ReadShot(dir / "open.png"), Overview(1, "")), 0);
  EXPECT_EQ(Differing(test::ReadShot(dir / "count.png"), Overview(1, "1")), 0);
  // The count written by entry 1 must still be there after the selection has moved to entry 3.
  EXPECT_EQ(Differing(test::ReadShot(dir / "exit.png"), Overview(3, "1")), 0);
  auto dumped = [&](const char* name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  };
  // The difference of two dumps leaves out the beeps made before the overview was used: one comes
  // from entry 1 and one from entry 3.
  EXPECT_EQ(dumped("after.json")["beeps"].get<int>() - dumped("before.json")["beeps"].get<int>(), 2);
  // The i pressed after entry 3 must still go to the overview. Had the command list received it,
  // its selection would have moved from 8 to 7.
  EXPECT_EQ(dumped("closed.json")["CommandListSelection"], 8);
  EXPECT_EQ(dumped("closed.json")["screen"]["background"], 0);
}

// Without the program around it, entry 0 of the table, which no object uses, can be seen.
class ObjectAttributesUnitTest : public test::HeadlessTest {};

TEST_F(ObjectAttributesUnitTest, EntryZeroIsNeitherShownNorStored) {
  // A value other than zero is needed here: with 0 in the entry, a dialog that wrongly displayed
  // it would look the same as one that shows zeros.
  Objects.AxisPosX[0] = 77;
  Objects.AxisPosX[1] = 11;
  // Object 0 is reached by "-"; its edits are offered to "+", which stores nothing and steps to 1.
  Play("keys -\nkeys m\\s\nline 1\nkeys mmm\\s\nline 9\nkeys +-\n");
  // The closing "+-" steps to object 1 and back to 0, and the dialog then finds no more keys. The
  // exception leaves the text screen as it was, so its rows can still be read.
  EXPECT_THROW(ObjectAttributesDialog(), ProgramExit);  // the script ends on object 0
  EXPECT_EQ(machine().screen.text.RowText(1), "Object             ....... 0.000");
  EXPECT_EQ(machine().screen.text.RowText(5), "axis x coordinates ....... 0.000");
  EXPECT_EQ(Objects.AxisPosX[0], 77);
  EXPECT_EQ(Objects.AxisXOn[0], 0);
  // Object 1 was stored by the last "-", so 11 also shows that the edits made on object 0 did not
  // carry over into its rows.
  EXPECT_EQ(Objects.AxisPosX[1], 11);
  EXPECT_EQ(Objects.AxisPosX[255], 0);
}

}  // namespace
}  // namespace orb
