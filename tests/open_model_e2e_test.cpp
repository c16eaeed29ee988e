// Models opened however they come, through the real program: named on the
// command line, dropped on the window (a script's drop lines), drawn as
// thumbnails for file managers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "platform/png_writer.h"
#include "shell/open_model.h"
#include "shell/program_state.h"
#include "shell/thumbnail.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const auto& Quote = test::ShellQuoted;
const auto& Program = test::RunProgramIn;

std::string Text(const test::ScratchDir& dir, const std::string& name) {
  const Bytes b = dir.Read(name);
  return std::string(b.begin(), b.end());
}

using test::AssimpModel;

// Saves the main file from the File menu, under the name it has.
const std::string kSaveMain = "fkey 1\nkeys +\\e\n";
// The file that fails to open for each kind: an index past the vertices.
const std::string kDamagedObj = "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 9\n";

class OpenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    fs::copy_file(AssimpModel("OBJ/spider.obj"), dir / "spider.obj");
    dir.Write("three.3d", test::ModelFile(test::CountingPoints(3, 100)));
    dir.WriteText("bad.obj", kDamagedObj);
    dir.Write("short.3d", Bytes{5, 0, 1, 0});
    // What convert writes for the spider, to compare the opened model with.
    EXPECT_EQ(Program(dir, "convert spider.obj converted.3d"), 0) << Text(dir, "run.err");
    fs::copy_file(dir / "run.out", dir / "convert.out");
    converted = dir.Read("converted.3d");
    ASSERT_GT(converted.size(), 2u);
  }
  int ConvertedPoints() const { return static_cast<int>(ParseMainFile(converted).points.size()); }
  // The faces convert wrote, as its report says them ("wrote OUT: N faces in ...").
  int ConvertedFaces() const {
    const std::string out = Text(dir, "convert.out");
    const size_t at = out.find("wrote converted.3d: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 20);
  }
  json DumpAt(const std::string& name) const {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::ScratchDir dir;
  Bytes converted;
};

// The spider on the command line is the model convert makes of it, under its own
// name with .3d; a save writes that name and leaves the OBJ as it was.
TEST_F(OpenModelTest, AModelOfAnotherProgramOnTheCommandLineIsConvertedInMemory) {
  const Bytes obj = dir.Read("spider.obj");
  test::RunResult r =
      test::RunHeadless(dir, test::kPastSplash + "dump opened.json\n" + kSaveMain, {"spider.obj"});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  const json opened = DumpAt("opened.json");
  EXPECT_EQ(opened["PointCount"], ConvertedPoints() + 1);
  EXPECT_EQ(opened["MainFileName"], "spider.3d");
  EXPECT_EQ(dir.Read("spider.3d"), converted);  // byte for byte what convert writes
  EXPECT_EQ(dir.Read("spider.obj"), obj);
  EXPECT_NE(r.stderr_text.find("spider.obj is converted and opened as spider.3d; \"Save main file\" writes " +
                               (dir.path() / "spider.3d").string() + "\n"),
            std::string::npos)
      << r.stderr_text;
  // And that it was simplified: one line of each, though start-up loads the model twice.
  EXPECT_NE(r.stderr_text.find("\norbitaliscope: spider.obj: 1368 faces simplified to " +
                               std::to_string(ConvertedFaces()) + " to fit 3000 points\n"),
            std::string::npos)
      << r.stderr_text;
  EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 2) << r.stderr_text;
}

// A damaged model of another program fails as a damaged .3d does: the program
// starts on an empty model and says why on its screen.
TEST_F(OpenModelTest, ADamagedModelStartsOnAnEmptyModelAndSaysWhy) {
  struct Case {
    const char* model;
    const char* why;
  };
  for (const Case& c : {Case{"bad.obj", "the file is damaged, or not a model of this kind"},
                        Case{"short.3d", "the file is shorter than its 5 points"}}) {
    // Each of the two loads of start-up says so and waits for a key.
    test::RunResult r = test::RunHeadless(dir, "line\ndump why.json\nkeys x\nkeys x\nkeys k\n", {c.model});
    ASSERT_EQ(r.status, 3) << c.model << r.stderr_text;
    EXPECT_EQ(r.dump["PointCount"], 1) << c.model;
    const json why = DumpAt("why.json")["screen"];
    EXPECT_EQ(why["mode"], "text40");
    ASSERT_GE(why["text"].size(), 3u) << c.model;
    EXPECT_EQ(why["text"][0], std::string("cannot load ") + c.model);
    // The reason on the lines up to "press a key", cut at the screen's edge
    // or wrapped between words.
    std::string cut, wrapped;
    size_t line = 1;
    for (; line < why["text"].size() && why["text"][line] != "press a key"; ++line) {
      const std::string text = why["text"][line];
      cut += text;
      wrapped += (line > 1 ? " " : "") + text;
    }
    EXPECT_TRUE(cut == c.why || wrapped == c.why) << c.model << ": " << cut;
    EXPECT_LT(line, why["text"].size()) << c.model << ": no \"press a key\"";
  }
}

// A drop in the main loop opens the file as "Load main file" does, all or
// nothing: a file that fails leaves the model and its name as they were.
TEST_F(OpenModelTest, ADroppedFileBecomesTheMainFileOrChangesNothing) {
  const int pice_points = static_cast<int>(ParseMainFile(test::PiceModel()).points.size());
  struct Case {
    std::string drop;
    int points;        // the model after the drop
    std::string name;  // its main file name
  };
  const std::string spider = (dir / "spider.obj").string();
  const std::vector<Case> cases = {
      {"three.3d", 3, "three.3d"},
      {(dir / "three.3d").string(), 3, "three.3d"},  // in the current folder: its bare name
      {"spider.obj", ConvertedPoints(), "spider.3d"},
      {spider, ConvertedPoints(), "spider.3d"},
      {"bad.obj", pice_points, "pice.3d"},
      {"short.3d", pice_points, "pice.3d"},
      {"missing.3d", pice_points, "pice.3d"},
  };
  for (const Case& c : cases) {
    const bool fails = c.name == "pice.3d";
    const json d =
        test::RunFromMainLoop(dir, "idle 1\ndrop " + c.drop + "\nidle 1\n" + (fails ? "keys x\n" : ""));
    EXPECT_EQ(d["PointCount"], c.points + 1) << c.drop;
    EXPECT_EQ(d["MainFileName"], c.name) << c.drop;
    EXPECT_EQ(d["LastKey"], '~') << c.drop;
  }
  // A dropped model of another program is the one convert makes.
  test::RunFromMainLoop(dir, "drop " + spider + "\n" + kSaveMain);
  EXPECT_EQ(dir.Read("spider.3d"), converted);
}

// A drop while a menu is open waits for the main loop; so it does with the mouse
// off, where the loop waits for a key.
TEST_F(OpenModelTest, ADropWaitsForTheMainLoop) {
  const json d =
      test::RunFromMainLoop(dir, "fkey 1\ndrop three.3d\nkeys m\ndump menu.json\nkeys \\e\nidle 1\n");
  EXPECT_EQ(DumpAt("menu.json")["MainFileName"], "pice.3d");
  EXPECT_EQ(d["PointCount"], 4);
  EXPECT_EQ(d["MainFileName"], "three.3d");

  // The switches dialog of the command list turns the mouse off (its sixth row); the work is
  // then unsaved, and the drop asks first.
  const json off =
      test::RunFromMainLoop(dir, "keys qmmmmmm+mmmmm+\\e\\e\ndump off.json\ndrop three.3d\nkeys yk\n");
  ASSERT_EQ(DumpAt("off.json")["MouseOn"], false);
  EXPECT_EQ(off["PointCount"], 4);
  EXPECT_EQ(off["MainFileName"], "three.3d");
}

// A session recorded with a drop replays to the same state.
TEST_F(OpenModelTest, ARecordedDropReplays) {
  test::RunResult first = test::RunHeadless(
      dir, test::kPastSplash + "idle 2\ndrop spider.obj\nidle 1\nkeys k\n", {"--record", "rec.txt"});
  ASSERT_EQ(first.status, 3) << first.stderr_text;
  EXPECT_NE(Text(dir, "rec.txt").find("\ndrop spider.obj\n"), std::string::npos) << Text(dir, "rec.txt");
  test::RunResult again = test::RunHeadless(dir, Text(dir, "rec.txt"));
  ASSERT_EQ(again.status, 3) << again.stderr_text;
  EXPECT_EQ(again.dump, first.dump);
}

// The picture's colour numbers; the size read into w, h.
std::vector<uint8_t> Png(const fs::path& path, int& w, int& h) {
  std::vector<uint8_t> pixels;
  std::array<Rgb, 16> palette{};
  if (!ReadPalettedPng(path.string(), pixels, w, h, palette)) return {};
  return pixels;
}

// The thumbnail: the model in the shades of its ramp on black, reaching near each
// side of a square of the size asked for, for own models and others'.
TEST_F(OpenModelTest, ThumbnailsAreSquaresOfTheModelInItsShades) {
  struct Case {
    std::string args;
    int size;
  };
  for (const Case& c :
       {Case{"pice.3d", 256}, Case{"--size 64 pice.3d", 64}, Case{"--size 1000 spider.obj", 1000},
        Case{"--size 16 " + Quote(AssimpModel("STL/Spider_ascii.stl")), 16}}) {
    fs::remove(dir / "t.png");
    ASSERT_EQ(Program(dir, "thumbnail " + c.args + " t.png"), 0) << c.args << Text(dir, "run.err");
    int w = 0, h = 0;
    const std::vector<uint8_t> px = Png(dir / "t.png", w, h);
    ASSERT_EQ(w, c.size) << c.args;
    ASSERT_EQ(h, c.size) << c.args;
    // Shades of the ramp on black, more than one of them.
    std::set<uint8_t> colours(px.begin(), px.end());
    EXPECT_TRUE(colours.count(kBlack)) << c.args;
    std::set<uint8_t> shades(kThumbnailShades.begin(), kThumbnailShades.end());
    shades.insert(kBlack);
    EXPECT_TRUE(std::includes(shades.begin(), shades.end(), colours.begin(), colours.end())) << c.args;
    EXPECT_GE(colours.size(), 3u) << c.args;
    // Drawn within the margin of a sixteenth and reaching it on two opposite sides.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (px[static_cast<size_t>(y * w + x)] == kBlack) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    const int margin = c.size / 16 + 1;
    EXPECT_TRUE(right - left >= c.size - 2 * margin - 2 || bottom - top >= c.size - 2 * margin - 2) << c.args;
    EXPECT_GE(left, c.size / 20 - 1) << c.args;
    EXPECT_LE(right, c.size - c.size / 20) << c.args;
  }
}

TEST_F(OpenModelTest, AThumbnailOfABadModelFailsAndWritesNothing) {
  struct Case {
    const char* args;
    int status;
  };
  for (const Case& c :
       {Case{"bad.obj t.png", 2}, Case{"short.3d t.png", 2}, Case{"missing.3d t.png", 2}, Case{"'' t.png", 2},
        Case{"--size 0 pice.3d t.png", 2}, Case{"pice.3d nodir/t.png", 4}}) {
    EXPECT_EQ(Program(dir, std::string("thumbnail ") + c.args), c.status) << c.args;
    EXPECT_FALSE(dir.Exists("t.png")) << c.args;
    EXPECT_FALSE(dir.Exists("nodir")) << c.args;
    EXPECT_FALSE(Text(dir, "run.err").empty()) << c.args;
  }
}

// A headless machine that keeps the text rows on the screen when a key is read.
class WatchingPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  int ReadKey() override {
    rows.clear();
    for (int r = 1; r <= 25; ++r) rows.push_back(screen.text.RowText(r));
    return HeadlessPlatform::ReadKey();
  }
  std::vector<std::string> rows;  // the 25 rows of the 40-column screen
};

// Where the program has no converter (the page), a model of another program is
// refused with a word on the screen, and the model stays as it was.
TEST(NoConverter, AModelOfAnotherProgramIsRefusedOnTheScreen) {
  ASSERT_FALSE(ForeignModels.read);  // the test program sets no converter
  test::ScratchDir dir;
  fs::copy_file(AssimpModel("OBJ/spider.obj"), dir / "spider.obj");
  const std::string path = (dir / "spider.obj").string();
  EXPECT_TRUE(IsForeignModelName(path));
  EXPECT_TRUE(IsForeignModelName("X.GLB"));
  EXPECT_FALSE(IsForeignModelName("x.3d"));
  EXPECT_FALSE(IsForeignModelName("notes.txt"));

  ResetProgramState();
  WatchingPlatform machine(ScriptPlayer(ParseScript("keys x\n").events));
  SetSys(&machine);
  AllocatePointStore();
  test::SetModel(test::CountingPoints(8));
  Scene.MainFileName = "pice.3d";
  OpenDroppedFile(path);
  EXPECT_EQ(Scene.PointCount, 9);
  EXPECT_EQ(Scene.MainFileName, "pice.3d");
  const std::string why = "models of other programs are not read here; `orbitaliscope convert " + path + " " +
                          (dir.path() / "spider.3d").string() + "` makes a .3d of it";
  // The screen's 40 columns, whole words to a row.
  std::vector<std::string> expected = FitLines({"cannot load " + path, why}, 40);
  expected.emplace_back("press a key");
  ASSERT_GE(machine.rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(machine.rows.begin(), machine.rows.begin() + expected.size()), expected);
  SetSys(nullptr);
}

}  // namespace
}  // namespace orb
