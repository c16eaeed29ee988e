// Imports of other programs' models with the program live: a progress line,
// Esc and a quit that cancel, the same conversion at every door, and one line
// on stderr with a whole-word message on the screen for every failed open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "convert/import_child.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/foreign_models.h"
#include "shell/program_state.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::AssimpModel;

std::string HangingModel() {
  return (fs::path(ORB_SOURCE_DIR) / "tests" / "fixtures" / "damaged" / "broken_element.ply").string();
}

json Read(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The model as a dump has it.
json ModelOf(const json& d) {
  return {d["PointCount"], d["PointX"], d["PointY"], d["PointZ"], d["ObjectCount"], d["MainFileName"]};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LiveImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    fs::copy_file(AssimpModel("OBJ/spider.obj"), dir / "spider.obj");
    fs::copy_file(HangingModel(), dir / "hang.ply");
    dir.WriteText("bad.obj", "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 9\n");
    dir.Write("short.3d", Bytes{5, 0, 1, 0});
  }
  test::ScratchDir dir;
};

// Esc while a file that hangs the reader is read: the child is killed and the
// state is the one before the drop; a recording of it replays to the same.
TEST_F(LiveImportTest, EscCancelsADropAndLeavesEverythingAsItWas) {
  const std::string script =
      test::kPastSplash + "idle 1\ndump before.json\ndrop hang.ply\nkeys \\e\nidle 1\n";
  test::RunResult r = test::RunHeadless(dir, script, {"--time-limit", "5", "--record", "rec.txt"});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(r.dump, Read(dir / "before.json"));
  EXPECT_EQ(r.stderr_text, "");
  const Bytes rec = dir.Read("rec.txt");
  EXPECT_NE(std::string(rec.begin(), rec.end()).find("drop hang.ply\nkeys \\e\nimported\n"),
            std::string::npos);

  fs::rename(dir / "dump.json", dir / "first.json");
  test::RunResult again = test::RunHeadless(dir, std::string(rec.begin(), rec.end()), {"--time-limit", "5"});
  ASSERT_EQ(again.status, 3) << again.stderr_text;
  EXPECT_EQ(again.dump, Read(dir / "first.json"));
}

// An import that runs to its end is marked in the recording, so that an Esc
// typed after it closes the menu in the replay as it did in the run.
TEST_F(LiveImportTest, AnEscAfterAnImportStaysAKeyInTheReplay) {
  const std::string load = "fkey 1\nkeys mm+\nline spider.obj\nkeys i+\nidle 1\nkeys \\e\nidle 1\n";
  test::RunResult r = test::RunHeadless(dir, test::kPastSplash + load, {"--record", "rec.txt"});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(r.dump["MainFileName"], "spider.3d");
  const Bytes rec = dir.Read("rec.txt");
  const std::string recorded(rec.begin(), rec.end());
  EXPECT_NE(recorded.find("i+\nimported\n"), std::string::npos) << recorded;
  fs::rename(dir / "dump.json", dir / "first.json");
  test::RunResult again = test::RunHeadless(dir, recorded);
  ASSERT_EQ(again.status, 3) << again.stderr_text;
  EXPECT_EQ(again.dump, Read(dir / "first.json"));
}

// File menu: Set name spider.obj, Load main file: the model the command line
// opens, under spider.3d, so that a save leaves the OBJ as it is.
TEST_F(LiveImportTest, LoadMainFileOfAnObjConvertsAsTheCommandLineDoes) {
  const Bytes obj = dir.Read("spider.obj");
  const json command_line = test::RunFromMainLoop(dir, "idle 1\n", {"spider.obj"});
  const std::string load = "fkey 1\nkeys mm+\nline spider.obj\nkeys i+\nidle 1\nkeys \\e\nidle 1\n";
  test::RunResult menu = test::RunHeadless(dir, test::kPastSplash + load + "fkey 1\nkeys +\\e\n");
  ASSERT_EQ(menu.status, 3) << menu.stderr_text;
  EXPECT_EQ(ModelOf(menu.dump), ModelOf(command_line));
  EXPECT_EQ(menu.dump["MainFileName"], "spider.3d");
  EXPECT_EQ(dir.Read("spider.obj"), obj);
  EXPECT_TRUE(dir.Exists("spider.3d"));
  EXPECT_NE(menu.stderr_text.find("spider.obj is converted and opened as spider.3d"), std::string::npos)
      << menu.stderr_text;
}

// A model simplified to fit says so on stderr, once, and at the foot of the
// screen until the next key: opened on the command line and dropped.
TEST_F(LiveImportTest, ASimplifiedModelSaysSoOnStderrAndOnTheScreen) {
  const std::string notice = "spider.obj: 1368 faces simplified to 740 to fit 3000 points";
  struct Case {
    const char* door;
    std::string script;
    std::vector<std::string> args;
    json viewport;  // the one the notice was drawn in
  };
  const std::vector<Case> cases = {
      {"command line", "line\nidle 1\n", {"spider.obj"}, json({0, 0, 639, 479})},
      {"drop", "line\nidle 1\ndrop spider.obj\nidle 1\n", {}, json({0, 21, 639, 479})},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::RunHeadless(dir, c.script, c.args);
    ASSERT_EQ(r.status, 3) << c.door << r.stderr_text;
    const std::vector<std::string> said = Lines(r.stderr_text);
    EXPECT_EQ(std::count(said.begin(), said.end(), "orbitaliscope: " + notice), 1) << c.door << r.stderr_text;
    EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "shot.png"), c.viewport, 1, 440, 0, {notice},
                                      kLightRed))
        << c.door;
  }
}

// Load object of an OBJ: the model converted to fit the room left, one object more.
TEST_F(LiveImportTest, LoadObjectOfAnObjAppendsItConverted) {
  const json before = test::RunFromMainLoop(dir, "idle 1\n");
  const json d =
      test::RunFromMainLoop(dir, "fkey 1\nkeys mmm+ \nline spider.obj\nidle 1\nkeys \\e\nidle 1\n");
  EXPECT_EQ(d["ObjectCount"], before["ObjectCount"].get<int>() + 1);
  EXPECT_GT(d["PointCount"].get<int>(), before["PointCount"].get<int>() + 100);
  EXPECT_LE(d["PointCount"].get<int>(), kMaxPoints + 1);
  EXPECT_EQ(d["MainFileName"], "pice.3d");
}

// Every door that fails to open a model: one line on stderr, and on the screen
// the same message in whole words to a row of 40 columns.
TEST_F(LiveImportTest, EveryFailedOpenSaysOneLineAndWrapsWholeWords) {
  struct Door {
    const char* name;
    std::string script;  // %s: the model
    bool on_command_line;
  };
  const std::vector<Door> doors = {
      {"command line", "line\nidle 1\ndump why.json\nkeys x\nkeys x\nkeys k\n", true},
      {"drop", "line\nidle 1\ndrop %s\nidle 1\ndump why.json\nkeys x\n", false},
      {"load main file", "line\nfkey 1\nkeys mm+\nline %s\nkeys i+\nidle 1\ndump why.json\nkeys x\\e\n",
       false},
      {"load object", "line\nfkey 1\nkeys mmm+ \nline %s\nidle 1\ndump why.json\nkeys x\\e\n", false},
  };
  struct Model {
    const char* name;
    const char* why;  // part of the message; of several, split by |, one
  };
  const std::vector<Model> models = {
      {"bad.obj", "vertex index out of range|the file is damaged, or not a model of this kind"},
      {"short.3d", "the file is shorter than its 5 points"},
      {"missing.obj", "missing.obj"},
  };
  for (const Door& door : doors) {
    for (const Model& m : models) {
      const std::string what = std::string(door.name) + " " + m.name;
      std::string script = door.script;
      if (const size_t at = script.find("%s"); at != std::string::npos) script.replace(at, 2, m.name);
      std::vector<std::string> args = {"--time-limit", "1"};
      if (door.on_command_line) args.emplace_back(m.name);
      fs::remove(dir / "why.json");
      test::RunResult r = test::RunHeadless(dir, script, args);
      ASSERT_EQ(r.status, 3) << what << r.stderr_text;
      // One line of its own for the open (the command line's two loads say it once).
      std::vector<std::string> said;
      for (const std::string& line : Lines(r.stderr_text))
        if (line.rfind("orbitaliscope: cannot ", 0) == 0) said.push_back(line);
      ASSERT_EQ(said.size(), 1u) << what << r.stderr_text;
      bool named = false;
      std::istringstream whys(m.why);
      for (std::string why; std::getline(whys, why, '|');)
        named = named || said[0].find(why) != std::string::npos;
      EXPECT_TRUE(named) << what << said[0];
      const std::string message = said[0].substr(std::string("orbitaliscope: ").size());
      // "cannot load NAME: why" on the screen: NAME's line, then the reason.
      const std::string head = message.substr(0, message.find(": ", message.find(m.name)));
      const std::string why = message.substr(head.size() + 2);
      EXPECT_EQ(head.substr(head.size() - std::string(m.name).size()), m.name) << what;
      const json screen = Read(dir / "why.json")["screen"];
      ASSERT_EQ(screen["mode"], "text40") << what;
      std::vector<std::string> rows;
      for (const json& row : screen["text"]) rows.push_back(row.get<std::string>());
      const auto end = std::find(rows.begin(), rows.end(), "press a key");
      ASSERT_NE(end, rows.end()) << what;
      // Rows of the object loader's band come first.
      auto start = std::find(rows.begin(), end, FitLines({head}, 40)[0]);
      ASSERT_NE(start, end) << what;
      std::string joined;
      for (auto row = start; row != end; ++row) {
        EXPECT_LE(row->size(), 40u) << what;
        EXPECT_FALSE(row->empty()) << what;
        joined += (joined.empty() ? "" : " ") + *row;
      }
      // Broken only where a blank was.
      EXPECT_EQ(joined, head + " " + why) << what;
      EXPECT_EQ(std::vector<std::string>(start, end), FitLines({head, why}, 40)) << what;
    }
  }
}

// --time-limit and --memory-limit for the program, thumbnail and convert, and
// the message that names the option is the one of the command in use.
TEST_F(LiveImportTest, EveryCommandTakesTheLimitsItsMessagesName) {
  dir.WriteText("quit.txt", "line\nkeys x\nkeys x\nkeys 1\n");
  for (const std::string& command :
       {std::string("--headless --script quit.txt"), std::string("thumbnail"), std::string("convert")}) {
    const std::string out = command == "thumbnail" ? " t.png" : command == "convert" ? " out.3d" : "";
    const std::string run = "cd '" + dir.path().string() + "' && '" + ORB_EXE + "' " + command +
                            " --time-limit 1 --memory-limit 512 hang.ply" + out + " >out.txt 2>err.txt";
    const int raw = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    const Bytes err = dir.Read("err.txt");
    const std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("needs a longer --time-limit"), std::string::npos) << command << text;
    EXPECT_EQ(text.find("not expected"), std::string::npos) << command << text;
    EXPECT_NE(WEXITSTATUS(raw), command == "convert" ? 0 : 1) << command;
  }
}

// Whole words to a row; a word longer than a row is cut after a slash, else where the row ends.
TEST(FitLines, BreaksAtBlanksAndCutsOnlyWordsLongerThanALine) {
  struct Case {
    std::string line;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"", {""}},
      {"fits in ten", {"fits in", "ten"}},
      {"exactly 10", {"exactly 10"}},
      {"a point cloud", {"a point", "cloud"}},
      {"needs a longer --time-limit", {"needs a", "longer --t", "ime-limit"}},
      {"cut abcdefghijklmnop here", {"cut abcdef", "ghijklmnop", "here"}},
      {"two  blanks", {"two", "blanks"}},
      {"see /usr/share/models/x", {"see /usr/", "share/", "models/x"}},
      {"a/bcdefghijkl", {"a/", "bcdefghijk", "l"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitLines({c.line}, 10), c.rows) << c.line;
}

// A machine whose looks while busy are watched: the screen's last row, the
// pixels at the foot of the screen, and what the user is made to ask.
class BusyMachine : public HeadlessPlatform {
 public:
  BusyAsk LookWhileBusy() override {
    ++looks;
    rows.push_back(screen.text.RowText(kTextRows));
    foot.emplace_back(screen.gfx.pixels.end() - 12 * kScreenWidth, screen.gfx.pixels.end());
    BusyAsk ask;
    if (looks == cancel_at) ask.cancel = true;
    if (looks == quit_at) ask = {false, true, 129};
    return ask;
  }
  void BusyEnded() override { ++ended; }
  int looks = 0;
  int cancel_at = 0;
  int quit_at = 0;
  int ended = 0;
  std::vector<std::string> rows;
  std::vector<std::vector<uint8_t>> foot;
};

class ReadForeignModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    SetSys(&machine);
    // A converter that looks three times, in two stages, then gives a model.
    ForeignModels.read = [this](const ForeignRequest& request, const ForeignWatch& watch) {
      requested = request;
      for (const char* stage : {"reading", "reading", "simplifying"}) answers.push_back(watch(stage));
      returned = true;
      ForeignReply reply;
      reply.main_file = Bytes{1, 0, 1, 0, 2, 0, 3, 0};
      reply.simplified = "x.obj: 9 faces simplified to 4 to fit 3000 points";
      return reply;
    };
  }
  void TearDown() override {
    ForeignModels = {};
    SetSys(nullptr);
  }
  BusyMachine machine;
  ForeignRequest requested;
  std::vector<bool> answers;
  bool returned = false;
};

// The line at the foot of the screen, in text or graphics, with the stage; the
// screen as it was after.
TEST_F(ReadForeignModelTest, TheProgressLineSaysTheStageAndGoesAfter) {
  machine.screen.TextMode(ScreenMode::Text80);
  machine.screen.text.GotoXY(1, kTextRows);
  machine.screen.text.Write("the last row");
  const ForeignReply reply = ReadForeignModel({"models/x.obj", 2000});
  EXPECT_EQ(requested.path, "models/x.obj");
  EXPECT_EQ(requested.max_points, 2000);
  EXPECT_EQ(reply.error, "");
  EXPECT_EQ(reply.main_file.size(), 8u);
  EXPECT_FALSE(reply.cancelled);
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(machine.ended, 1);
  // The headless busy clock stands at half a second: the line is there at the first look.
  EXPECT_EQ(machine.rows, (std::vector<std::string>{"reading x.obj, 0.5 s - Esc cancels",
                                                    "reading x.obj, 0.5 s - Esc cancels",
                                                    "simplifying x.obj, 0.5 s - Esc cancels"}));
  EXPECT_EQ(machine.screen.text.RowText(kTextRows), "the last row");

  machine.screen.InitGraph();
  machine.screen.gfx.SetViewPort(0, 21, 639, 479, true);
  machine.screen.gfx.SetColor(kYellow);
  machine.screen.gfx.Bar(0, 400, 639, 458);  // reaches the foot of the screen
  const auto before = machine.screen.gfx.pixels;
  ReadForeignModel({"x.obj"});
  ASSERT_EQ(machine.foot.size(), 6u);
  // White on a blue box of its own, which reads on every screen.
  EXPECT_NE(std::count(machine.foot[3].begin(), machine.foot[3].end(), kWhite), 0);
  EXPECT_GT(std::count(machine.foot[3].begin(), machine.foot[3].end(), kBlue), kScreenWidth / 2);
  EXPECT_TRUE(machine.screen.gfx.pixels == before);
  EXPECT_EQ(machine.screen.gfx.viewport.y1, 21);
  EXPECT_EQ(machine.screen.gfx.color, kYellow);
}

// Esc cancels: whatever the converter made after it is not taken.
TEST_F(ReadForeignModelTest, EscCancelsAndNothingIsTaken) {
  machine.cancel_at = 2;
  const ForeignReply reply = ReadForeignModel({"x.obj"});
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(reply.cancelled);
  EXPECT_TRUE(reply.main_file.empty());
  EXPECT_TRUE(reply.simplified.empty());
  EXPECT_EQ(reply.error, "the import of x.obj was cancelled");
}

// A quit cancels the import, and the program ends only once the converter has
// returned (its child killed).
TEST_F(ReadForeignModelTest, AQuitEndsTheProgramAfterTheImportIsUndone) {
  machine.quit_at = 1;
  try {
    ReadForeignModel({"x.obj"});
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 129);
    EXPECT_TRUE(returned);
    EXPECT_EQ(machine.ended, 1);
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
}

// The watch of the parent's wait cancels: the child is killed, and the outcome says so.
TEST(ImportChildWatch, TheWatchCancelsAndTheChildIsKilled) {
  test::ScratchDir dir;
  dir.WriteText("x.obj", "v 0 0 0\n");
  int calls = 0;
  ImportLimits limits;
  limits.time_limit_s = 60;
  limits.watch = [&calls] { return ++calls == 4; };
  const std::string path = (dir / "x.obj").string();
  SetImportChildHook("pause");  // a child that never ends
  ImportRequest request;
  request.path = path;
  const ImportOutcome out = ImportInChild(request, limits);
  SetImportChildHook({});
  EXPECT_TRUE(out.cancelled);
  EXPECT_EQ(out.failure, "the import of " + path + " was cancelled");
  EXPECT_EQ(calls, 4);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left, not even a zombie
}

}  // namespace
}  // namespace orb
