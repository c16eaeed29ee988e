// The doors a model comes in by, through the real program headless: a main file of
// the program's own opens by every door whatever its name ends in; a drop asks
// before it replaces unsaved work and a File-menu load keeps that work as a copy;
// a model of another program is unsaved until its .3d is written, beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/work_file.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::AssimpModel;

json Load(const test::ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir / name);
  return json::parse(in);
}

// The points of a dump, as a main file holds them.
Bytes Points(const json& d) {
  std::vector<FilePoint> out;
  for (int k = 0; k + 1 < d["PointCount"].get<int>(); ++k)
    out.push_back(
        {d["PointX"][k].get<int16_t>(), d["PointY"][k].get<int16_t>(), d["PointZ"][k].get<int16_t>()});
  return test::ModelFile(out);
}

// File menu: entry 3 names the main file, entry 2 loads it, entry 1 saves it, entry 4 loads an object.
std::string SetName(const std::string& name) {
  return "fkey 1\nkeys mm+\nline " + name + "\n";
}
const std::string kMenuLoad = "keys i+\\e\n";
const std::string kMenuSave = "keys ii+\\e\n";

const std::vector<std::string> kKeep = {"--recovery-dir", "state"};
const json kWholeScreen = {0, 0, 639, 479};
const json kSceneViewport = {0, 21, 639, 479};

class DoorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    dir.Write("three.3d", test::ModelFile(test::CountingPoints(3, 100)));
    dir.Write("bad.3d", {5, 0, 1, 2});
    fs::copy_file(AssimpModel("OBJ/spider.obj"), dir / "spider.obj");
  }
  std::vector<fs::path> Copies() { return test::WorkCopies(dir / "state"); }
  WorkCopy Read(const fs::path& p) { return test::ReadWorkCopy(p); }
  test::ScratchDir dir;
};

// Saved under the ending of another program's format (or none), a main file opens again by
// every door as the model it is: the command line, Load main file, the command list's load, a
// drop, Load object, thumbnail and convert.
TEST_F(DoorsTest, AMainFileOpensByEveryDoorWhateverItsEnding) {
  // The turned model, saved as the reference .3d and under each name.
  const json saved = test::RunFromMainLoop(dir, "keys 0k\n" + SetName("ref.3d") + kMenuSave);
  const Bytes reference = dir.Read("ref.3d");
  ASSERT_EQ(reference, Points(saved));
  ASSERT_EQ(test::RunProgramIn(dir, "thumbnail ref.3d ref.png"), 0);
  ASSERT_EQ(test::RunProgramIn(dir, "convert ref.3d ref.obj"), 0);
  const int points = saved["PointCount"].get<int>() - 1;
  for (const std::string ending : {".stl", ".obj", ".x", ".3ds", ".ply", ""}) {
    const std::string name = "m" + ending;
    test::RunFromMainLoop(dir, "keys 0k\n" + SetName(name) + kMenuSave);
    ASSERT_EQ(dir.Read(name), reference) << name;
    struct Door {
      const char* what;
      std::string script;
      std::vector<std::string> args;
    };
    for (const Door& door : {Door{"command line", "", {name}},
                             {"Load main file", SetName(name) + kMenuLoad, {}},
                             {"command list", "keys qmm+\nline " + name + "\nkeys i+\\e\n", {}},
                             {"drop", "drop " + name + "\nidle 1\n", {}}}) {
      const json d = test::RunFromMainLoop(dir, door.script, door.args);
      EXPECT_EQ(d["PointCount"], points + 1) << name << " by " << door.what;
      EXPECT_EQ(Points(d), Points(saved)) << name << " by " << door.what;
      EXPECT_EQ(d["MainFileName"], name) << name << " by " << door.what;
      EXPECT_EQ(d["Title"], name + " \u2014 ORBITALISCOPE 3D") << name << " by " << door.what;
    }
    const json object =
        test::RunFromMainLoop(dir, "fkey 1\nkeys mmm+\nkeys x\nline " + name + "\nkeys \\e\n");
    EXPECT_EQ(object["ObjectCount"], 1) << name;
    EXPECT_EQ(object["PointCount"], 769 + points) << name;
    EXPECT_EQ(test::RunProgramIn(dir, "thumbnail " + test::ShellQuoted(name) + " m.png"), 0) << name;
    EXPECT_EQ(dir.Read("m.png"), dir.Read("ref.png")) << name;
    EXPECT_EQ(test::RunProgramIn(dir, "convert " + test::ShellQuoted(name) + " m.obj"), 0) << name;
    EXPECT_EQ(dir.Read("m.obj"), dir.Read("ref.obj")) << name;
    fs::remove(dir / "m.obj");
  }
  // A file that is not a main file is still taken by its name: the spider is an OBJ.
  const json spider = test::RunFromMainLoop(dir, "", {"spider.obj"});
  EXPECT_EQ(spider["MainFileName"], "spider.3d");
}

// A drop over unsaved work asks; n changes nothing at all, y opens the file.
TEST_F(DoorsTest, ADropOverUnsavedWorkAsksFirst) {
  const std::string before =
      "keys k\nidle 1\ndump before.json\nscreenshot before.png\ndrop three.3d\nidle 1\n";
  test::RunFromMainLoop(dir, before + "screenshot q.png\nkeys n\nidle 1\ndump no.json\nscreenshot no.png\n");
  // The question at the foot of the screen; after n the work and the screen as they were.
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "q.png"), kWholeScreen, 4, 468, 10,
                                    {"pice.3d has unsaved changes: open three.3d instead? (y/n)"}, 14));
  EXPECT_EQ(test::DifferingFields(test::WorkOf(Load(dir, "no.json"), true),
                                  test::WorkOf(Load(dir, "before.json"), true)),
            std::vector<std::string>{});
  EXPECT_EQ(test::ReadScreenshot(dir / "no.png"), test::ReadScreenshot(dir / "before.png"));
  const json yes = test::RunFromMainLoop(dir, before + "keys y\nidle 1\n");
  EXPECT_EQ(yes["PointCount"], 4);
  EXPECT_EQ(yes["MainFileName"], "three.3d");
  // Saved work is replaced without a question.
  const json saved = test::RunFromMainLoop(dir, "drop three.3d\nidle 1\n");
  EXPECT_EQ(saved["PointCount"], 4);
}

// A File-menu load over unsaved work keeps it as a copy of its own, said on the screen, which the
// next start offers and Ctrl+Z gives back meanwhile.
TEST_F(DoorsTest, AMenuLoadOverUnsavedWorkKeepsItAsACopy) {
  const test::RunResult r =
      test::RunHeadless(dir,
                        test::kPastSplash + "keys 0k\ndump moved.json\n" + SetName("three.3d") + kMenuLoad +
                            "screenshot kept.png\ndump loaded.json\nundo\ndump undone.json\nkeys 1\n",
                        kKeep);
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const json moved = Load(dir, "moved.json");
  EXPECT_EQ(Load(dir, "loaded.json")["PointCount"], 4);
  EXPECT_EQ(Points(Load(dir, "undone.json")), Points(moved));
  EXPECT_NE(r.stderr_text.find("the unsaved work of " + (dir.path() / "pice.3d").string() + " is kept in "),
            std::string::npos)
      << r.stderr_text;
  EXPECT_TRUE(test::ShowsDrawnLines(
      test::ReadScreenshot(dir / "kept.png"), kSceneViewport, 1, 440, 10,
      {"the unsaved work of pice.3d is kept: Ctrl+Z or the next start gives it back"}, 12));
  // The undone work is unsaved again: its own copy too.
  const std::vector<fs::path> copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  for (const fs::path& c : copies) {
    const WorkCopy copy = Read(c);
    EXPECT_EQ(copy.work.scene.PointCount, moved["PointCount"]) << c;
    EXPECT_EQ(copy.work.scene.PointX[1], moved["PointX"][0]) << c;
    EXPECT_EQ(copy.main_file_path, (dir.path() / "pice.3d").string()) << c;
  }
  // Without the undo, the load's copy alone, offered and recovered at the next start.
  fs::remove_all(dir / "state");
  test::RunHeadless(dir, test::kPastSplash + "keys 0k\n" + SetName("three.3d") + kMenuLoad + "keys 1\n",
                    kKeep);
  ASSERT_EQ(Copies().size(), 1u);
  const test::RunResult back = test::RunHeadless(dir, test::kPastSplash + "dump back.json\n",
                                                 {"--recovery-dir", "state", "--recover"});
  EXPECT_EQ(Points(Load(dir, "back.json")), Points(moved)) << back.stderr_text;
  EXPECT_EQ(Load(dir, "back.json")["MainFileName"], "pice.3d");
}

// A model of another program is unsaved until its .3d is written: the title has its star, an
// end keeps a copy, and a save beside the model (in another folder) makes it clean; the line
// that says so names the whole path.
TEST_F(DoorsTest, AConvertedModelIsUnsavedUntilSavedBesideItsFile) {
  fs::create_directories(dir / "models/inner");
  fs::copy_file(dir / "spider.obj", dir / "models/inner/spider.obj");
  const std::string model = (dir.path() / "models/inner/spider.obj").string();
  const std::string beside = (dir.path() / "models/inner/spider.3d").string();
  const test::RunResult opened = test::RunHeadless(dir, test::kPastSplash + "screenshot said.png\nkeys 1\n",
                                                   {"--recovery-dir", "state", model});
  ASSERT_EQ(opened.status, 0) << opened.stderr_text;
  EXPECT_EQ(opened.dump["MainFileName"], "spider.3d");
  EXPECT_EQ(opened.dump["Title"], "*spider.3d \u2014 ORBITALISCOPE 3D");
  EXPECT_NE(
      opened.stderr_text.find("is converted and opened as spider.3d; \"Save main file\" writes " + beside),
      std::string::npos)
      << opened.stderr_text;
  ASSERT_EQ(Copies().size(), 1u);
  EXPECT_EQ(Read(Copies()[0]).main_file_path, beside);
  // On the screen the path breaks between folders, not inside a name.
  const std::string line =
      model + " is converted and opened as spider.3d; \"Save main file\" writes " + beside;
  const std::vector<std::string> rows =
      FitLines({line, "spider.obj: 1368 faces simplified to 740 to fit 3000 points"}, 79);
  for (size_t i = 0; i + 2 < rows.size(); ++i) {
    const char last = rows[i].back(), next = rows[i + 1].front();
    EXPECT_TRUE(last == '/' || next == '/' || rows[i].size() < 79) << rows[i] << "|" << rows[i + 1];
  }
  EXPECT_TRUE(test::ShowsDrawnLines(test::ReadScreenshot(dir / "said.png"), kWholeScreen, 1,
                                    440 - 10 * static_cast<int>(rows.size() - 1), 10, rows, 12));
  fs::remove_all(dir / "state");

  const test::RunResult saved =
      test::RunHeadless(dir, test::kPastSplash + "fkey 1\nkeys +\\e\ndump after.json\nkeys 1\n",
                        {"--recovery-dir", "state", model});
  ASSERT_EQ(saved.status, 0) << saved.stderr_text;
  EXPECT_TRUE(fs::exists(beside));
  EXPECT_FALSE(dir.Exists("spider.3d"));
  EXPECT_EQ(Load(dir, "after.json")["Title"], "spider.3d \u2014 ORBITALISCOPE 3D");
  EXPECT_TRUE(Copies().empty());
  EXPECT_EQ(Points(saved.dump), dir.Read("models/inner/spider.3d"));

  // A folder that cannot be written: the current folder.
  if (::geteuid() != 0) {
    fs::permissions(dir / "models/inner", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    const json d = test::RunFromMainLoop(dir, "fkey 1\nkeys +\\e\n", {model});
    fs::permissions(dir / "models/inner", fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(dir.Exists("spider.3d"));
  }
}

// A named pipe is no model: refused at once with the same words by every door that reads a file
// by name, the work left as it was (with no writer the pipe would block an open that waits).
TEST_F(DoorsTest, APipeIsRefusedAtOnceByEveryDoor) {
  ASSERT_EQ(::mkfifo((dir / "pipe.3d").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
  const json clean = test::RunFromMainLoop(dir, "");
  struct Door {
    const char* what;
    std::string script;
    std::vector<std::string> args;
    int points;  // the model after it
  };
  // The command line's model is loaded twice at start-up, each failure waiting for a key.
  for (const Door& door : {Door{"command line", "keys xx\n", {"pipe.3d"}, 0},
                           {"Load main file", SetName("pipe.3d") + "keys i+\nkeys x\\e\n", {}, 768},
                           {"Load object", "fkey 1\nkeys mmm+\nkeys x\nline pipe.3d\nkeys x\\e\n", {}, 768},
                           {"Load objects", "fkey 1\nkeys mmmmmmm+\nline pipe.obj\nkeys x\\e\n", {}, 768},
                           {"drop", "drop pipe.3d\nidle 1\nkeys x\n", {}, 768}}) {
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + door.script, door.args);
    EXPECT_EQ(r.status, kScriptEndStatus) << door.what << r.stderr_text;
    EXPECT_EQ(r.dump["PointCount"], door.points + 1) << door.what;
    if (door.points > 0) {
      EXPECT_EQ(Points(r.dump), Points(clean)) << door.what;
    }
    if (std::string(door.what) != "Load objects") {
      EXPECT_NE(r.stderr_text.find("cannot open pipe.3d: it is not a regular file"), std::string::npos)
          << door.what << r.stderr_text;
    }
  }
  // A file beside a model that the library reads (its materials) is no pipe either: the import
  // goes on without it instead of waiting for its time limit.
  dir.WriteText("quad.obj", "mtllib pipe.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  ASSERT_EQ(::mkfifo((dir / "pipe.mtl").c_str(), 0600), 0);
  EXPECT_EQ(test::RunProgramIn(dir, "convert --time-limit 5 quad.obj quad.3d"), 0);
  EXPECT_TRUE(dir.Exists("quad.3d"));
}

}  // namespace
}  // namespace orb
