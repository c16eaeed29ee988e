// The real program, headless, from its splash screen into the main loop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/scene_store.h"
#include "platform/png_writer.h"
#include "support.h"

namespace orb {
namespace {

using test::kPastSplash;
using test::RunHeadless;
using test::ScratchDir;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::PiceModel()); }
  ScratchDir dir;
};

TEST_F(StartupTest, TheMainLoopStartsWithTheDemonstrationsValues) {
  test::RunResult r = RunHeadless(dir, kPastSplash);
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  const nlohmann::json& d = r.dump;
  const MainFileData model = ParseMainFile(test::PiceModel());
  ASSERT_EQ(model.error, "");
  EXPECT_EQ(d["PointCount"], model.points.size() + 1);
  EXPECT_EQ(d["PointX"][0], model.points[0].x);  // read afresh: the turning is undone
  EXPECT_EQ(d["PointZ"][model.points.size() - 1], model.points.back().z);
  EXPECT_NE(d["PointAngle"][1], 0.0);  // the demonstration's polar form stays
  EXPECT_EQ(d["RotationStep"], 0.202);
  EXPECT_EQ(d["AxleX"], 320);
  EXPECT_EQ(d["AxleY"], 240);
  EXPECT_EQ(d["AxleZ"], 12);
  EXPECT_EQ(d["ActiveAxle"], 3);
  EXPECT_EQ(d["RotationPlane"], 3);
  EXPECT_EQ(d["MouseRotSpeed"], 100);
  EXPECT_EQ(d["Perspective"], 500);
  EXPECT_EQ(d["HorizonY"], 220);
  EXPECT_EQ(d["VerticalX"], 320);
  EXPECT_EQ(d["MoveStep"], 15);
  EXPECT_EQ(d["DrawColor"], 14);
  for (const char* on : {"MenuVisible", "UseCurrentAxle", "MoveAxleWithModel", "MouseOn"})
    EXPECT_EQ(d[on], true) << on;
  for (const char* off : {"ObjectMode", "TexturesOn", "UseConfigFile"}) EXPECT_EQ(d[off], false) << off;
  EXPECT_EQ(d["MainFileName"], "pice.3d");
  EXPECT_EQ(d["DataDirDrive"], "c");
  EXPECT_EQ(d["DataDirPath"], ":\\tp\\3dobjs\\");
  EXPECT_EQ(d["MouseX"], 10);
  EXPECT_EQ(d["MouseY"], 40);
  EXPECT_EQ(d["ObjectCount"], 0);
  EXPECT_EQ(d["beeps"], 2 + 4 + 2);  // two per load, four after the demonstration
  EXPECT_EQ(d["screen"]["mode"], "graphics");
  EXPECT_EQ(d["screen"]["viewport"], nlohmann::json({0, 21, 639, 479}));
  EXPECT_EQ(d["PointX"].size(), 3000u);
  EXPECT_EQ(d["ObjectStart"].size(), 255u);

  // Only the menu bar and the cursor are seen until the first command redraws.
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "shot.png").string(), px, w, h, pal));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(300, 5), 13);  // bar
  EXPECT_EQ(at(0, 20), 15);   // its outline
  EXPECT_EQ(at(10, 61), 10);  // the cursor's apex at (10, 40) in the scene viewport
  int lit = 0;
  for (int y = 80; y < 480; ++y)
    for (int x = 0; x < 640; ++x) lit += at(x, y) != 0;
  EXPECT_EQ(lit, 0);
}

TEST_F(StartupTest, TheSplashWaitsForEnterAndTheDemonstrationShows93Frames) {
  // A screenshot after the first screen's wait, one while Enter is awaited, and
  // the frames: each demonstration frame waits 3 hundredths on the clock.
  test::RunResult r = RunHeadless(dir, "screenshot splash2.png\nkeys abc q1\nline\n");
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> pal{};
  ASSERT_TRUE(ReadPalettedPng((dir / "splash2.png").string(), px, w, h, pal));
  EXPECT_EQ(pal[0].r, 0xFF);  // yellow ground
  EXPECT_EQ(pal[0].g, 0xFF);
  EXPECT_EQ(pal[0].b, 0x55);
  int magenta = 0;
  for (uint8_t p : px) magenta += p == 13;
  EXPECT_GT(magenta, 1000);                      // the texts in light magenta
  EXPECT_EQ(r.dump["MainFileName"], "pice.3d");  // the keys before Enter changed nothing
  EXPECT_EQ(r.dump["LastKey"], 0);
  EXPECT_EQ(r.dump["redraws"], 93);  // 31 frames about each axle, nothing redrawn after them
}

TEST_F(StartupTest, AMissingModelIsReportedAndStartUpGoesOn) {
  std::filesystem::remove(dir / "pice.3d");
  // Each of the two loads shows its message and waits for a key.
  test::RunResult r = RunHeadless(dir, kPastSplash + "keys xy\n", {"pice.3d"});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(r.dump["PointCount"], 1);
  EXPECT_EQ(r.dump["MenuVisible"], true);
  EXPECT_EQ(r.dump["beeps"], 4);
}

TEST_F(StartupTest, CommandLineChoosesTheModel) {
  dir.Write("other.3d", test::ModelFile(test::CountingPoints(8)));
  test::RunResult r = RunHeadless(dir, kPastSplash, {"other.3d"});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(r.dump["PointCount"], 9);
  EXPECT_EQ(r.dump["MainFileName"], "other.3d");
}

TEST_F(StartupTest, ALongCommandLinePathLoadsByItsWholePathAndSavesGoBackToIt) {
  const std::filesystem::path folder = dir / "a folder whose name is longer than the menu's room";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "model.3d").string();
  ASSERT_GT(path.size(), kMainFileNameCapacity);
  ScratchDir elsewhere;
  const std::string name = folder.filename().string() + "/model.3d";
  dir.Write(name, test::ModelFile(test::CountingPoints(8)));
  // Moved one step and saved with the File menu's first entry.
  test::RunResult r = RunHeadless(elsewhere, kPastSplash + "keys k\nfkey 1\nkeys +\\e\n", {path});
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  EXPECT_EQ(r.dump["PointCount"], 9);
  EXPECT_EQ(r.dump["MainFileName"], "model.3d");  // what the File menu shows
  const MainFileData saved = ParseMainFile(dir.Read(name));
  ASSERT_EQ(saved.error, "");
  ASSERT_EQ(saved.points.size(), 8u);
  EXPECT_EQ(saved.points[0].x, 1 + 15);
  EXPECT_FALSE(elsewhere.Exists("model.3d"));  // not saved in the current folder
}

TEST_F(StartupTest, WithoutAModelOrPiceHereTheDemonstrationModelIsShownAndASaveWritesPiceHere) {
  std::filesystem::remove(dir / "pice.3d");
  test::RunResult r = RunHeadless(dir, kPastSplash + "fkey 1\nkeys +\\e\n");
  ASSERT_EQ(r.status, 3) << r.stderr_text;
  const MainFileData model = ParseMainFile(test::PiceModel());
  EXPECT_EQ(r.dump["PointCount"], model.points.size() + 1);
  EXPECT_EQ(r.dump["MainFileName"], "pice.3d");
  // One line on stderr names the build tree's copy of the demonstration model.
  const std::string note = "orbitaliscope: no pice.3d in this folder: showing the demonstration model ";
  EXPECT_NE(r.stderr_text.find(note), std::string::npos) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("assets/pice.3d (a save writes pice.3d here)\n"), std::string::npos)
      << r.stderr_text;
  EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1) << r.stderr_text;
  EXPECT_EQ(dir.Read("pice.3d"), test::PiceModel());
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

TEST(CommandLine, BadOptionsAndScriptsEndWithStatusTwo) {
  test::ScratchDir dir;
  EXPECT_EQ(test::RunHeadless(dir, "bogus event\n").status, 2);
  EXPECT_EQ(test::RunHeadless(dir, "line\n", {"--scale", "0"}).status, 2);
  EXPECT_EQ(test::RunHeadless(dir, "line\n", {"--no-such-option"}).status, 2);
  EXPECT_EQ(test::RunHeadless(dir, "line\n", {"--version"}).status, 0);
}

// --dump and --screenshot into a folder that does not exist: the reason is said
// and the run ends with status 4, whatever the session's own end.
TEST(CommandLine, OutputsThatCannotBeWrittenEndWithStatusFour) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  dir.WriteText("quit.txt", "line\nkeys 1\n");
  struct Case {
    const char* option;
    const char* message;
  };
  for (const Case& c :
       {Case{"--dump", "cannot write the state dump no/such/out: No such file or directory"},
        Case{"--screenshot", "cannot write the screenshot no/such/out: No such file or directory"}}) {
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + ORB_EXE +
                            "' --headless --script quit.txt " + c.option +
                            " no/such/out </dev/null >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 4) << c.option;
    const Bytes err = dir.Read("err.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find(c.message), std::string::npos) << c.option;
  }
}

}  // namespace
}  // namespace orb
