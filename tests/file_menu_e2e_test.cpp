// The File menu and the files it reads and writes, through the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "core/scene_store.h"
#include "model/objects_file.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

class FileMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pice = test::PiceModel();
    dir.Write("pice.3d", pice);
  }
  test::RunResult Run(const std::string& script) {
    return test::RunHeadless(dir, test::kPastSplash + script);
  }
  json Dump(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  test::ScratchDir dir;
  Bytes pice;
};

TEST_F(FileMenuTest, SaveWritesTheMovedModelUnderItsName) {
  json d = Dump("keys k\nfkey 1\nkeys +\\e\n");
  MainFileData saved = ParseMainFile(dir.Read("pice.3d"));
  MainFileData original = ParseMainFile(pice);
  ASSERT_EQ(saved.error, "");
  ASSERT_EQ(saved.points.size(), original.points.size());
  EXPECT_EQ(saved.points[0].x, original.points[0].x + 15);
  EXPECT_EQ(saved.points.back().z, original.points.back().z);
  EXPECT_EQ(dir.Read("pice.3d").size(), 2 + 6 * original.points.size());
  EXPECT_EQ(d["beeps"], 8 + 2);                                 // a beep before and after writing
  EXPECT_EQ(d["screen"]["viewport"], json({0, 21, 639, 479}));  // the main loop drew the bar again
}

TEST_F(FileMenuTest, SetNameThenSaveAndLoadAnotherModel) {
  dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
  // Entry 3 asks for the name; entry 2 loads it; entry 1 saves it again.
  json d = Dump("fkey 1\nkeys mm+\nline eight.3d\nkeys i+\\e\n");
  EXPECT_EQ(d["MainFileName"], "eight.3d");
  EXPECT_EQ(d["PointCount"], 9);
  EXPECT_EQ(test::DumpSlots(d, "PointX", 1, 9)[7], 8);
  EXPECT_EQ(d["PointX"][8], ParseMainFile(pice).points[8].x);  // slots above the new model keep the old one
  EXPECT_EQ(d["ObjectMode"], false);

  json s = Dump("fkey 1\nkeys mm+\nline copy.3d\nkeys ii+\\e\n");
  EXPECT_EQ(dir.Read("copy.3d"), pice);
  EXPECT_EQ(s["MainFileName"], "copy.3d");
}

TEST_F(FileMenuTest, ATypedNameIsCutToThirtyCharacters) {
  const std::string longer(40, 'n');
  json d = Dump("fkey 1\nkeys mm+\nline " + longer + "\nkeys ii+\\e\n");
  EXPECT_EQ(d["MainFileName"], longer.substr(0, 30));
  EXPECT_TRUE(dir.Exists(longer.substr(0, 30)));
}

TEST_F(FileMenuTest, AFailedLoadLeavesTheModelAsItWas) {
  dir.Write("short.3d", Bytes{10, 0, 1, 0, 2, 0, 3, 0});  // ten points promised, one given
  dir.Write("toomany.3d", test::ModelFile(test::CountingPoints(kMaxPoints + 1)));
  dir.Write("negative.3d", Bytes{0xFE, 0xFF, 1, 0, 2, 0, 3, 0});
  struct Case {
    const char* name;
    const char* first;
    const char* reason;
  };
  for (const Case& c :
       {Case{"missing.3d", "cannot open missing.3d", "No such file or directory"},
        Case{"short.3d", "cannot load short.3d", "the file is shorter than its 10 points"},
        Case{".", "cannot open .", "it is a folder"},
        Case{"toomany.3d", "cannot load toomany.3d", "its 3001 points do not fit in the store"},
        Case{"negative.3d", "cannot load negative.3d", "its count of points is negative: -2"}}) {
    json d = Dump(std::string("keys k\nfkey 1\nkeys mm+\nline ") + c.name +
                  "\nkeys i+\ndump problem.json\nkeys x\\e\n");
    EXPECT_EQ(d["PointCount"], ParseMainFile(pice).points.size() + 1) << c.name;
    EXPECT_EQ(d["PointX"][0], ParseMainFile(pice).points[0].x + 15) << c.name;
    EXPECT_EQ(d["ObjectMode"], false) << c.name;
    EXPECT_EQ(d["screen"]["mode"], "graphics") << c.name;
    std::ifstream in(dir / "problem.json");
    const json text = json::parse(in)["screen"]["text"];
    ASSERT_EQ(text.size(), 25u) << c.name;
    EXPECT_EQ(text[0], c.first) << c.name;
    EXPECT_EQ(text[1], c.reason) << c.name;
  }
}

TEST_F(FileMenuTest, ACountOfZeroIsAnEmptyModel) {
  dir.Write("zero.3d", Bytes{0, 0, 7, 7});
  json d = Dump("fkey 1\nkeys mm+\nline zero.3d\nkeys i+\\e\n");
  EXPECT_EQ(d["PointCount"], 1);
  EXPECT_EQ(d["MainFileName"], "zero.3d");
}

// Both saves, into a folder that is not there and onto a folder: each says why on
// the screen and leaves what was on the disk.
TEST_F(FileMenuTest, AFailedSaveSaysSoAndLeavesTheOldFile) {
  std::filesystem::create_directory(dir / "sub");
  dir.Write("sub/keep.3d", Bytes{1, 2});
  struct Case {
    const char* name;
    const char* reason;
  };
  for (bool objects : {false, true}) {
    for (const Case& c : {Case{"nodir/x.3d", "No such file or directory"}, Case{"sub", "it is a folder"}}) {
      const std::string save = objects ? std::string("fkey 1\nkeys mmmmmm+\nline ") + c.name + "\n"
                                       : std::string("fkey 1\nkeys mm+\nline ") + c.name + "\nkeys ii+\n";
      test::RunResult r = Run("keys k\n" + save + "screenshot fail.png\ndump fail.json\nkeys x\\e\nkeys k\n");
      const std::string what = std::string(objects ? "objects " : "main ") + c.name;
      ASSERT_EQ(r.status, 3) << what << r.stderr_text;
      EXPECT_FALSE(dir.Exists("nodir")) << what;
      EXPECT_TRUE(std::filesystem::is_directory(dir / "sub")) << what;
      EXPECT_EQ(test::FileNames(dir / "sub"), std::vector<std::string>{"keep.3d"}) << what;
      // The session went on past the message: the second move took the model further.
      EXPECT_EQ(r.dump["PointX"][0], ParseMainFile(pice).points[0].x + 30) << what;

      std::ifstream in(dir / "fail.json");
      const json d = json::parse(in);
      EXPECT_EQ(d["PointCount"], ParseMainFile(pice).points.size() + 1) << what;
      EXPECT_EQ(d["beeps"], objects ? 8 : 8 + 1) << what;  // the main save beeps before writing only
      const std::vector<uint8_t> shot = test::ReadScreenshot(dir / "fail.png");
      ASSERT_FALSE(shot.empty()) << what;
      const std::vector<std::string> lines = {std::string("cannot save ") + c.name, c.reason,
                                              "the file on disk is as it was"};
      if (objects) {
        // In light red from where " Done " goes, one line under the other.
        EXPECT_TRUE(test::ShowsDrawnLines(shot, d["screen"]["viewport"], 30, 115, 15, lines, 12)) << what;
      } else {
        // Through the text output, in light red, then the request for a key.
        const std::vector<int> rows = test::TextRowsShowing(shot, lines[0], 12);
        ASSERT_EQ(rows.size(), 1u) << what;
        EXPECT_EQ(test::TextRowsShowing(shot, lines[1], 12), std::vector<int>{rows[0] + 1}) << what;
        EXPECT_EQ(test::TextRowsShowing(shot, lines[2], 12), std::vector<int>{rows[0] + 2}) << what;
        EXPECT_EQ(test::TextRowsShowing(shot, "press a key", 12), std::vector<int>{rows[0] + 3}) << what;
      }
    }
  }
  EXPECT_EQ(dir.Read("sub/keep.3d"), (Bytes{1, 2}));
  EXPECT_EQ(dir.Read("pice.3d"), pice);
}

TEST_F(FileMenuTest, QuitEntryEndsOnYesAndKeepsAnyOtherAnswer) {
  EXPECT_EQ(Run("fkey 1\nkeys mmmmm+y\n").status, 0);
  json n = Dump("fkey 1\nkeys mmmmm+n\\e\n");
  EXPECT_EQ(n["LastKey"], 'n');
  // "1" as the answer ends the program at the start of the next pass.
  EXPECT_EQ(Run("fkey 1\nkeys mmmmm+1\\e\n").status, 0);
  // "l" as the answer opens the point table after the menu.
  json l = Dump("fkey 1\nkeys mmmmm+l\\e\ndump table.json\nkeys \\e\n");
  std::ifstream in(dir / "table.json");
  EXPECT_EQ(json::parse(in)["screen"]["mode"], "text80");
}

TEST_F(FileMenuTest, ASelectionOutsideTheListDoesNothing) {
  // Above the first entry, "+" does nothing; "m" brings entry 1 back.
  json d = Dump("keys k\nfkey 1\nkeys i+m\\s\\e\n");
  EXPECT_EQ(dir.Read("pice.3d").size(), pice.size());
  EXPECT_NE(dir.Read("pice.3d"), pice);  // the space on entry 1 saved the moved model
  EXPECT_EQ(d["beeps"], 8 + 2);          // one save only
  json save_as = Dump("keys k\nfkey 1\nkeys mmmm+\\e\n");
  EXPECT_EQ(dir.Read("pice.3d").size(), pice.size());
  EXPECT_EQ(save_as["beeps"], 8);  // "Save as" did nothing
}

TEST_F(FileMenuTest, TheMenuShowsItsBoxTitleAndEntries) {
  ASSERT_EQ(Run("fkey 1\nscreenshot menu.png\nkeys \\e\n").status, 3);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "menu.png").string(), px, w, h, pal));
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(445, 316), 4);  // the red box (90, 90)-(450, 300) under the menu bar
  EXPECT_EQ(at(85, 200), 0);
  int blue = 0, yellow = 0;
  for (int y = 21 + 115; y < 21 + 123; ++y)  // entry 1, highlighted
    for (int x = 100; x < 300; ++x) blue += at(x, y) == 1;
  for (int y = 21 + 130; y < 21 + 138; ++y)  // entry 2
    for (int x = 100; x < 300; ++x) yellow += at(x, y) == 14;
  EXPECT_GT(blue, 50);
  EXPECT_GT(yellow, 50);
}

}  // namespace
}  // namespace orb
