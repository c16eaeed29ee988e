// The command list, the About screen and the Current files screen, through the real program.
#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

#include "machine/graphics.h"
#include "model/main_file.h"
#include "screen_shots.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

constexpr int kBar = 21;  // the scene viewport starts below the menu bar
constexpr std::array<std::string_view, 12> kTexts = {"saving main file",
                                                     "loading main file",
                                                     "set name of main file",
                                                     "view attributes",
                                                     "make simple 3d-object",
                                                     "view main file",
                                                     "switcehs on/off",
                                                     "informations for the objects",
                                                     "loading object",
                                                     "about",
                                                     "others",
                                                     "mesh"};

// Keys that open the list on entry 1 and carry out entry n.
std::string Entry(int n) {
  return "keys q" + std::string(static_cast<size_t>(n - 1), 'm') + "+\n";
}

class CommandListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pice = test::PiceModel();
    dir.Write("pice.3d", pice);
    dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
  }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  json Dumped(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::Shot Shot(const std::string& name) { return test::ReadShot(dir / name); }
  size_t PicePoints() const { return ParseMainFile(pice).points.size(); }
  test::ScratchDir dir;
  Bytes pice;
};

// Pixels of colour c in entry n's place, drawn highlighted (size 2) or not (size 1).
int EntryPixels(const test::Shot& s, int n, bool highlighted, int c) {
  const int size = highlighted ? 2 : 1;
  const int x = (highlighted ? 40 : 20) + 5 * n;
  const int y = kBar + 30 * n;
  const int w = 8 * size * static_cast<int>(kTexts[static_cast<size_t>(n - 1)].size());
  return s.Count(c, x, y, std::min(x + w - 1, 639), y + 8 * size - 1);
}

// The scene area must hold the staircase exactly: entry n at (20 + 5n, 30n) in magenta at size 1,
// the selected one at (40 + 5n, 30n) in light blue at size 2.
void ExpectStaircase(const test::Shot& s, int selection) {
  Graphics g;
  g.InitGraph();
  g.SetViewPort(0, kBar, 639, 479, true);
  for (int n = 1; n <= 12; ++n) {
    const bool highlighted = n == selection;
    g.SetTextStyle(0, 0, highlighted ? 2 : 1);
    g.SetColor(highlighted ? 9 : 5);
    g.OutTextXY((highlighted ? 40 : 20) + 5 * n, 30 * n, kTexts[static_cast<size_t>(n - 1)]);
  }
  int differing = 0;
  for (int y = kBar; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differing += s.At(x, y) != g.At(x, y);
  EXPECT_EQ(differing, 0) << "selection " << selection;
}

TEST_F(CommandListTest, OpensOnEntryOneAsAStaircaseOverYellow) {
  json d = Run("keys q\nscreenshot first.png\nkeys m\nscreenshot second.png\nkeys \\e\n");
  test::Shot first = Shot("first.png");
  EXPECT_EQ(first.palette[0].r, 0xFF);  // colour 0 shows as yellow
  EXPECT_EQ(first.palette[0].b, 0x55);
  ExpectStaircase(first, 1);
  ExpectStaircase(Shot("second.png"), 2);
  EXPECT_EQ(d["beeps"], 8 + 1);  // one beep on Escape
  EXPECT_EQ(d["CommandListSelection"], 2);
  // The list stays on the screen when it closes (the main loop's cursor aside).
  EXPECT_GT(EntryPixels(Shot("shot.png"), 2, true, 9), 100);
  EXPECT_GT(EntryPixels(Shot("shot.png"), 12, false, 5), 15);
  EXPECT_EQ(d["screen"]["viewport"], json({0, 21, 639, 479}));
}

TEST_F(CommandListTest, SelectionWrapsAndIsKeptFromOneOpeningToTheNext) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 1},   {"i", 12}, {"im", 1},    {std::string(12, 'm'), 1}, {std::string(13, 'i'), 12},
      {"j", 12}, {"kk", 3}, {"mmmmmm", 7}};
  for (const auto& [keys, selection] : cases) {
    json d = Run("keys q" + keys + "\\e\n");
    EXPECT_EQ(d["CommandListSelection"], selection) << keys;
  }
  json d = Run("keys qmmmmmm\\e\nkeys q\nscreenshot again.png\nkeys \\eq\\e\n");
  EXPECT_GT(EntryPixels(Shot("again.png"), 7, true, 9), 100);
  EXPECT_EQ(EntryPixels(Shot("again.png"), 1, true, 9), 0);
  EXPECT_EQ(d["beeps"], 8 + 3);
}

TEST_F(CommandListTest, MenuBarLabelsDoubleWhenTheLastEntryWasHighlighted) {
  // Rows 18 and 19 of the bar's first cell hold label pixels only at double size.
  for (const auto& [keys, doubled] :
       {std::pair{"ix", true}, std::pair{"mx", false}, std::pair{"iix", false}}) {
    Run(std::string("keys q") + keys + "\nscreenshot bar.png\nkeys \\e\n");
    EXPECT_EQ(Shot("bar.png").Count(15, 1, 18, 91, 19) > 0, doubled) << keys;
  }
}

TEST_F(CommandListTest, FileEntriesAndMeshRunTheirCommands) {
  json saved = Run("keys k\n" + Entry(1) + "keys \\e\n");
  MainFileData file = ParseMainFile(dir.Read("pice.3d"));
  ASSERT_EQ(file.points.size(), PicePoints());
  EXPECT_EQ(file.points[0].x, ParseMainFile(pice).points[0].x + 15);
  EXPECT_EQ(saved["CommandListSelection"], 1);

  // Entry 3 names the file, entry 2 loads it.
  json loaded = Run(Entry(3) + "line eight.3d\nkeys i+\\e\n");
  EXPECT_EQ(loaded["MainFileName"], "eight.3d");
  EXPECT_EQ(loaded["PointCount"], 9);
  EXPECT_EQ(test::DumpSlots(loaded, "PointX", 1, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(loaded["CommandListSelection"], 2);

  json object = Run(Entry(9) + "keys x\nline eight.3d\nkeys \\e\n");
  EXPECT_EQ(object["ObjectCount"], 1);
  EXPECT_EQ(object["PointCount"], PicePoints() + 1 + 8);
  EXPECT_EQ(object["ObjectStart"][0], PicePoints() + 1);

  json mesh = Run(Entry(12) + "keys \\e\n");
  EXPECT_EQ(test::DumpSlots(mesh, "PointX", 1, 4), (std::vector<int>{1, 6, 5, 10}));
  EXPECT_EQ(test::DumpSlots(mesh, "PointZ", 1, 4), (std::vector<int>{2, 6, 9, 9}));
}

TEST_F(CommandListTest, DialogEntriesOpenAndTheListComesBackOnBlack) {
  struct Case {
    int entry;
    std::string first_row;  // text screen's first row; empty for a graphics screen
    std::string close;
  };
  const std::vector<Case> cases = {
      {4, "count of points (n)......769.000", "\\ex"},
      {6, ".........Current files............", "x"},
      {7, "objects................FALSE", "\\e"},
      {8, "", "\\e"},
      {11, "", "\\e"},
  };
  for (const Case& c : cases) {
    Run(Entry(c.entry) + "dump open.json\nscreenshot open.png\nkeys " + c.close +
        "\ndump back.json\nscreenshot back.png\nkeys \\e\n");
    json open = Dumped("open.json");
    if (c.first_row.empty()) {
      EXPECT_EQ(open["screen"]["mode"], "graphics") << c.entry;
      EXPECT_EQ(open["screen"]["viewport"], json({0, 0, 639, 479})) << c.entry;
      // The dialog's first entry, light blue at (20, 25) on a screen of its own.
      EXPECT_GT(Shot("open.png").Count(9, 20, 25, 115, 32), 40) << c.entry;
      EXPECT_EQ(Shot("open.png").Count(13, 0, 0, 639, 20), 0) << c.entry;
    } else {
      EXPECT_EQ(open["screen"]["mode"], "text80") << c.entry;
      EXPECT_EQ(open["screen"]["text"][0], c.first_row) << c.entry;
    }
    json back = Dumped("back.json");
    EXPECT_EQ(back["screen"]["mode"], "graphics") << c.entry;
    EXPECT_EQ(back["screen"]["background"], 0) << c.entry;
    EXPECT_EQ(back["CommandListSelection"], c.entry) << c.entry;
    EXPECT_GT(EntryPixels(Shot("back.png"), c.entry, true, 9), 40) << c.entry;
  }
  Run(Entry(6) + "dump open.json\nkeys x\\e\n");
  EXPECT_EQ(Dumped("open.json")["screen"]["text"][2], "main file............pice.3d");
  EXPECT_EQ(Dumped("open.json")["screen"]["text"][1], "");
}

// The About text as the painter draws it at (x, y) of the scene viewport, compared pixel by pixel.
void ExpectAboutLineOne(const test::Shot& s) {
  Graphics g;
  g.InitGraph();
  g.SetViewPort(0, kBar, 639, 479, true);
  g.SetColor(1);
  const std::string_view title = "ORBITALISCOPE-3D version 0.71";
  g.OutTextXY(40, 100, title);
  int differing = 0;
  for (int y = kBar + 100; y < kBar + 108; ++y)
    for (int x = 40; x < 40 + 8 * static_cast<int>(title.size()); ++x) differing += s.At(x, y) != g.At(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(CommandListTest, AboutWritesItsLinesInBlueAndTheListWipesThem) {
  Run(Entry(10) + "screenshot about.png\nkeys x\nscreenshot back.png\nkeys \\e\n");
  test::Shot about = Shot("about.png");
  ExpectAboutLineOne(about);
  const std::vector<std::pair<int, int>> lines = {{40, 130}, {40, 143}, {25, 166}, {70, 200}, {70, 215}};
  for (const auto& [x, y] : lines) EXPECT_GT(about.Count(1, x, kBar + y, x + 47, kBar + y + 7), 20) << y;
  EXPECT_EQ(EntryPixels(about, 10, true, 9), 0);  // the viewport was cleared first
  test::Shot back = Shot("back.png");
  EXPECT_EQ(back.Count(1, 0, kBar, 639, 479), 0);
  EXPECT_GT(EntryPixels(back, 10, true, 9), 40);
  EXPECT_EQ(back.palette[0].r, 0xFF);  // still over yellow
}

TEST_F(CommandListTest, FileMenuAboutOpensTheAboutScreen) {
  json d = Run("fkey 1\nkeys mmmmmmmm+\nscreenshot about.png\nkeys x\\e\n");
  test::Shot about = Shot("about.png");
  ExpectAboutLineOne(about);
  EXPECT_EQ(about.Count(4, 0, kBar, 639, 479), 0);  // the menu's red box was cleared
  EXPECT_EQ(d["screen"]["mode"], "graphics");
}

}  // namespace
}  // namespace orb
