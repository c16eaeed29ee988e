// Saves through the real program: under a file-size limit, through symbolic
// links and under the longest names a file may have.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "core/scene_store.h"
#include "model/objects_file.h"
#include "model/save_target.h"
#include "shell/program_state.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const json kSceneViewport = {0, 21, 639, 479};

// File-menu keys; each leaves the menu closed.  A save's question (a link that leads to no
// file) is answered with `answer`.
std::string SaveMain(const std::string& name, const std::string& answer = "x") {
  return "fkey 1\nkeys mm+\nline " + name + "\nkeys ii+\nkeys " + answer + "\\e\n";
}
std::string LoadMain(const std::string& name) {
  return "fkey 1\nkeys mm+\nline " + name + "\nkeys i+\nkeys x\\e\n";
}
std::string SaveObjects(const std::string& name) {
  return "fkey 1\nkeys mmmmmm+\nline " + name + "\nkeys x\\e\n";
}
std::string LoadObjects(const std::string& name) {
  return "fkey 1\nkeys mmmmmmm+\nline " + name + "\nkeys x\\e\n";
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SavesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::ModelFile(test::CountingPoints(8))); }
  test::RunResult Run(const std::string& script, const test::RunEnv& env = {}) {
    test::RunResult r = test::RunHeadless(dir, test::kPastSplash + script, {}, env);
    EXPECT_EQ(r.status, 3) << r.stderr_text;
    return r;
  }
  test::ScratchDir dir;
};

// Lines of a text file.
std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A save writes a new file beside the old one, flushes it, renames it over the old
// one and flushes the folder, so that a crash leaves the old file or the new one.
TEST_F(SavesTest, ASavedFileIsFlushedBeforeItsRenameAndItsFolderAfter) {
  const fs::path folder = fs::canonical(dir.path());
  const char* asan = std::getenv("ASAN_OPTIONS");
  test::RunEnv watched;
  watched.variables = {
      {"LD_PRELOAD", ORB_FLUSH_LOG_SHIM},
      {"ORB_FLUSH_LOG", (folder / "flush.log").string()},
      // The shim stands before the sanitizers' runtime.
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
  for (const auto& [script, name] :
       {std::pair{SaveMain("saved.3d"), "saved.3d"}, std::pair{SaveObjects("saved.obj"), "saved.obj"}}) {
    fs::remove(dir / "flush.log");
    Run(script, watched);
    ASSERT_TRUE(dir.Exists(name)) << name;
    const std::vector<std::string> log = Lines(dir / "flush.log");
    const std::string into = " " + (folder / name).string();
    const std::string from = "rename " + (folder / ".orbitaliscope-").string();
    auto rename = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.starts_with(from) && l.ends_with(into);
    });
    ASSERT_NE(rename, log.end()) << name;
    const std::string temp = rename->substr(7, rename->size() - 7 - into.size());
    EXPECT_NE(std::find(log.begin(), rename, "fsync " + temp), rename)
        << name << ": the file before its rename";
    EXPECT_NE(std::find(rename, log.end(), "fsync " + folder.string()), log.end())
        << name << ": the folder after the rename";
  }
}

// The limit stands where a full disk or a quota would: both saves fail, say why,
// leave the old files and nothing else, and the session goes on.
TEST_F(SavesTest, ASaveUnderAFileSizeLimitSaysSoAndTheProgramGoesOn) {
  // 2000 points on one spot: a file of 12002 bytes, a picture of a dot.
  const Bytes model = test::ModelFile(std::vector<FilePoint>(2000, FilePoint{5, 5, 5}));
  dir.Write("pice.3d", model);
  const Bytes keep = EncodeObjectsFile(2, {}, {{9, 9, 9}});
  dir.Write("keep.obj", keep);
  test::RunEnv limited;
  limited.file_size_limit_kib = 8;
  test::RunResult r =
      Run("keys k\nfkey 1\nkeys +\nscreenshot main.png\nkeys x\\e\n"
          "fkey 1\nkeys mmmmmm+\nline keep.obj\nscreenshot objects.png\nkeys x\\e\nkeys k\n",
          limited);
  EXPECT_EQ(dir.Read("pice.3d"), model);
  EXPECT_EQ(dir.Read("keep.obj"), keep);
  EXPECT_EQ(test::FileNames(dir.path()),
            (std::vector<std::string>{"dump.json", "keep.obj", "main.png", "objects.png", "pice.3d",
                                      "session.txt", "shot.png", "stderr.txt", "stdout.txt"}));
  ASSERT_TRUE(r.dump.is_object());
  EXPECT_EQ(r.dump["PointX"][0], 5 + 30);  // moved before and after the saves
  EXPECT_EQ(r.dump["PointCount"], 2001);
  EXPECT_EQ(r.dump["beeps"], 8 + 1);  // the main save's beep before writing, none after

  const std::vector<uint8_t> main_shot = test::ReadScreenshot(dir / "main.png");
  const std::vector<int> rows = test::TextRowsShowing(main_shot, "cannot save pice.3d", 12);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(test::TextRowsShowing(main_shot, "File too large", 12), std::vector<int>{rows[0] + 1});
  EXPECT_TRUE(
      test::ShowsDrawnLines(test::ReadScreenshot(dir / "objects.png"), kSceneViewport, 30, 115, 15,
                            {"cannot save keep.obj", "File too large", "the file on disk is as it was"}, 12));
}

// A link keeps being a link; the file it leads to is replaced by a new one
// beside it, with its permissions; a link to nothing yet makes that file.
TEST_F(SavesTest, ASaveThroughALinkReplacesTheFileItLeadsTo) {
  fs::create_directory(dir / "models");
  dir.Write("models/real.3d", test::ModelFile({{1, 2, 3}}));
  dir.Write("models/real.obj", EncodeObjectsFile(2, {}, {{4, 5, 6}}));
  fs::permissions(dir / "models/real.3d",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("models/real.3d", dir / "link.3d");
  fs::create_symlink("real.obj", dir / "models/link.obj");
  fs::create_symlink("models/link.obj", dir / "chain.obj");  // a link to a link
  fs::create_symlink("models/new.3d", dir / "dangling.3d");
  const ino_t old_inode = Inode(dir / "models/real.3d");
  const ino_t link_inode = Inode(dir / "link.3d");

  // A link that leads to no file asks before its file is made (SaveQuestionTest).
  Run("keys k\n" + SaveMain("link.3d") + SaveMain("dangling.3d", "y") + SaveObjects("chain.obj"));
  std::vector<FilePoint> moved = test::CountingPoints(8, 0);
  for (FilePoint& p : moved) p.x = static_cast<int16_t>(p.x + 15);
  EXPECT_EQ(dir.Read("models/real.3d"), test::ModelFile(moved));
  EXPECT_EQ(dir.Read("models/new.3d"), test::ModelFile(moved));
  EXPECT_EQ(dir.Read("models/real.obj"), EncodeObjectsFile(9, {}, moved));
  EXPECT_NE(Inode(dir / "models/real.3d"), old_inode);  // a new file took the old one's place
  EXPECT_EQ(Inode(dir / "link.3d"), link_inode);
  for (const char* link : {"link.3d", "dangling.3d", "chain.obj", "models/link.obj"})
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  EXPECT_EQ(fs::read_symlink(dir / "link.3d"), "models/real.3d");
  EXPECT_EQ(fs::status(dir / "models/real.3d").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(test::FileNames(dir / "models"),
            (std::vector<std::string>{"link.obj", "new.3d", "real.3d", "real.obj"}));
  EXPECT_EQ(test::FileNames(dir.path()),
            (std::vector<std::string>{"chain.obj", "dangling.3d", "dump.json", "link.3d", "models", "pice.3d",
                                      "session.txt", "shot.png", "stderr.txt", "stdout.txt"}));
}

// 255 characters: an objects file under such a name, a main file behind a link
// of 30; a failed save under a long name still shows why.
TEST_F(SavesTest, TheLongestNamesSaveAndLoad) {
  const std::string objects_name(255, 'o');
  const std::string main_name(255, 'm');
  fs::create_symlink(main_name, dir / "long.3d");
  Run("keys k\n" + SaveObjects(objects_name) + SaveMain("long.3d", "y"));
  std::vector<FilePoint> moved = test::CountingPoints(8, 0);
  for (FilePoint& p : moved) p.x = static_cast<int16_t>(p.x + 15);
  EXPECT_EQ(dir.Read(objects_name), EncodeObjectsFile(9, {}, moved));
  EXPECT_EQ(dir.Read(main_name), test::ModelFile(moved));

  dir.Write("pice.3d", test::ModelFile({}));
  json objects = Run(LoadObjects(objects_name)).dump;
  EXPECT_EQ(objects["PointCount"], 9);
  EXPECT_EQ(objects["PointX"][7], 8 + 15);
  json main = Run(LoadMain("long.3d")).dump;
  EXPECT_EQ(main["PointCount"], 9);
  EXPECT_EQ(main["PointX"][0], 1 + 15);

  // The message is cut into lines of the screen's width: the reason comes whole after the name.
  const std::string missing = "nodir/" + std::string(249, 'n');
  Run("fkey 1\nkeys mmmmmm+\nline " + missing + "\nscreenshot long.png\nkeys x\\e\n");
  // The path breaks after its folder; the name too long for a line is cut where the line ends.
  std::vector<std::string> lines = {"cannot save nodir/"};
  for (size_t at = 6; at < missing.size(); at += 76) lines.push_back(missing.substr(at, 76));
  lines.insert(lines.end(), {"No such file or directory", "the file on disk is as it was"});
  EXPECT_EQ(lines.size(), 7u);
  EXPECT_TRUE(
      test::ShowsDrawnLines(test::ReadScreenshot(dir / "long.png"), kSceneViewport, 30, 115, 15, lines, 12));
}

// A save over a file that does not read as a model of this program asks first: "n"
// keeps the file and the model, "y" replaces it.  The file comes as MODEL (whose load
// fails and leaves its name), or by a name set in the File menu before a failed load.
TEST_F(SavesTest, ASaveOverAFileThatIsNoModelAsksFirst) {
  const std::string text = "hello world, a list of things\nmilk\neggs\n";
  const Bytes image = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00};
  Bytes damaged = test::ModelFile(test::CountingPoints(8));
  damaged.resize(damaged.size() - 4);
  Bytes longer = test::ModelFile(test::CountingPoints(8));
  longer.push_back(0);
  const std::vector<FilePoint> model = test::CountingPoints(8);
  struct Case {
    const char* what;
    std::string file;
    Bytes bytes;
    std::string model;   // MODEL on the command line
    std::string before;  // after the splash: the key for the failed load, or the File menu
    bool objects;        // "Save as objects", else "Save main file"
  };
  const std::vector<Case> cases = {
      {"a text file as MODEL", "notes.txt", Bytes(text.begin(), text.end()), "notes.txt", "keys x\n", false},
      {"an image as MODEL", "holiday.jpg", image, "holiday.jpg", "keys x\n", false},
      {"a damaged model as MODEL", "damaged.3d", damaged, "damaged.3d", "keys x\n", false},
      {"a text file after a failed load", "notes.txt", Bytes(text.begin(), text.end()), "pice.3d",
       "fkey 1\nkeys mm+\nline notes.txt\nkeys \\e\n" + LoadMain("notes.txt"), false},
      {"a model with a byte after its points", "longer.3d", longer, "pice.3d",
       "fkey 1\nkeys mm+\nline longer.3d\nkeys \\e\n", false},
      {"a text file as objects", "notes.txt", Bytes(text.begin(), text.end()), "pice.3d", "", true},
  };
  for (const Case& c : cases) {
    for (const std::string answer : {"n", "y"}) {
      const std::string what = std::string(c.what) + ", " + answer;
      dir.Write("pice.3d", test::ModelFile(model));
      dir.Write(c.file, c.bytes);
      const std::string save = c.objects
                                   ? "fkey 1\nkeys mmmmmm+\nline " + c.file +
                                         "\nscreenshot asked.png\nkeys " + answer + "\nkeys x\\e\n"
                                   : "fkey 1\nkeys +\nscreenshot asked.png\nkeys " + answer + "\nkeys \\e\n";
      const test::RunResult r =
          test::RunHeadless(dir, test::kPastSplash + c.before + "dump before.json\n" + save, {c.model});
      ASSERT_EQ(r.status, 3) << what << r.stderr_text;
      const std::vector<uint8_t> asked = test::ReadScreenshot(dir / "asked.png");
      const std::string question = c.file + " is not a model of this program: replace it? (y/n)";
      if (c.objects) {
        EXPECT_TRUE(test::ShowsDrawnLines(asked, kSceneViewport, 30, 70, 15, {question}, 1)) << what;
      } else {
        EXPECT_EQ(test::TextRowsShowing(asked, question, 9).size(), 1u) << what;
      }
      std::ifstream in(dir / "before.json");
      const json before = json::parse(in);
      EXPECT_EQ(r.dump["MainFileName"], before["MainFileName"]) << what;
      EXPECT_EQ(r.dump["PointCount"], before["PointCount"]) << what;
      EXPECT_EQ(r.dump["PointX"], before["PointX"]) << what;
      const bool loaded = c.model == "pice.3d";
      const std::vector<FilePoint> points = loaded ? model : std::vector<FilePoint>{};
      const Bytes saved = c.objects ? EncodeObjectsFile(static_cast<int16_t>(points.size() + 1), {}, points)
                                    : test::ModelFile(points);
      EXPECT_EQ(dir.Read(c.file), answer == "y" ? saved : c.bytes) << what;
      EXPECT_EQ(dir.Read("pice.3d"), test::ModelFile(model)) << what;
    }
  }
}

// The question names the file a link leads to, and a link that leads to no file is asked
// about too; the answer holds only for the file it was about: one put in its place while the
// question waits (a text file become a link to another) is not written.
class SwappingMachine : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  int ReadKey() override {
    if (swap) swap();
    swap = nullptr;
    return HeadlessPlatform::ReadKey();
  }
  std::function<void()> swap;
};

TEST(SaveQuestionTest, TheAnswerHoldsOnlyForTheFileItWasAbout) {
  test::ScratchDir dir;
  dir.WriteText("notes.txt", "notes\n");
  dir.WriteText("victim.txt", "victim\n");
  fs::create_symlink("victim.txt", dir / "l.3d");
  fs::create_symlink("gone.3d", dir / "d.3d");
  const std::string l = (dir / "l.3d").string(), d = (dir / "d.3d").string();
  EXPECT_EQ(ReplaceQuestion(l),
            l + " (a link to victim.txt) is not a model of this program: replace it? (y/n)");
  EXPECT_EQ(ReplaceQuestion(d), d + " is a link to gone.3d, which does not exist: make it? (y/n)");
  EXPECT_TRUE(ReplacesOtherFile(d, ReadsAsMainFile, kLargestMainFile));
  EXPECT_FALSE(ReplacesOtherFile((dir / "new.3d").string(), ReadsAsMainFile, kLargestMainFile));

  ResetProgramState();
  SwappingMachine machine(ScriptPlayer(ParseScript("keys y\n").events));
  SetSys(&machine);
  AllocatePointStore();
  test::SetModel(test::CountingPoints(4));
  Scene.MainFileName = (dir / "notes.txt").string();
  machine.swap = [&] {
    fs::remove(dir / "notes.txt");
    fs::create_symlink("victim.txt", dir / "notes.txt");
  };
  SaveMainFile();
  SetSys(nullptr);
  EXPECT_EQ(dir.Read("victim.txt"), Bytes({'v', 'i', 'c', 't', 'i', 'm', '\n'}));
  EXPECT_TRUE(fs::is_symlink(dir / "notes.txt"));
  EXPECT_EQ(ModelFiles.Events, 0);
}

}  // namespace
}  // namespace orb
