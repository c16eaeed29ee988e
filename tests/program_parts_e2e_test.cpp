// The program's parts: convert, thumbnail and headless runs load neither the
// window's libraries nor the import library, the importer is a program of its
// own, and a part that is missing is said in a sentence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCube =
    "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\nv 2 0 2\nv 2 2 2\nv 0 2 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

std::string Text(const test::ScratchDir& dir, const std::string& name) {
  const Bytes b = dir.Read(name);
  return std::string(b.begin(), b.end());
}

// The dynamic loader names every library it loads (LD_DEBUG=files): none of the
// window's, the import library's or the sandbox's is among them.
TEST(ProgramPartsTest, ConvertThumbnailAndHeadlessRunsLoadNoWindowNorImportLibrary) {
  test::ScratchDir dir;
  dir.WriteText("cube.obj", kCube);
  dir.WriteText("session.txt", test::kPastSplash);
  const std::vector<std::string> runs = {"--version", "convert cube.obj cube.3d",
                                         "thumbnail cube.obj cube.png",
                                         "--headless --mute --script session.txt cube.obj"};
  for (const std::string& args : runs) {
    const std::string cmd = "cd " + test::ShellQuoted(dir.path().string()) + " && LD_DEBUG=files " +
                            test::ShellQuoted(ORB_EXE) + " " + args + " </dev/null >run.out 2>run.err";
    const int raw = std::system(cmd.c_str());
    const std::string loaded = Text(dir, "run.err");
    EXPECT_NE(loaded.find("calling init"), std::string::npos) << args << ": the loader said nothing";
    for (const char* library :
         {"libSDL2", "libX11", "libasound", "libpulse", "libassimp", "libdraco", "libminizip", "libseccomp",
          "libcairo", "orbitaliscope-window", "orbitaliscope-drawing"})
      EXPECT_EQ(loaded.find(library), std::string::npos) << args << " loads " << library;
    EXPECT_TRUE(WIFEXITED(raw)) << args;
  }
  EXPECT_TRUE(dir.Exists("cube.3d"));
  EXPECT_TRUE(dir.Exists("cube.png"));
}

// The program copied without its window's and drawings' modules converts and
// draws thumbnails and turns as before, and says what is missing when a window
// or a drawing is asked for, leaving no file; without its importer it says so
// for another program's file.
TEST(ProgramPartsTest, WithoutItsModulesOrItsImporterTheProgramSaysWhatIsMissing) {
  test::ScratchDir dir;
  dir.WriteText("cube.obj", kCube);
  const fs::path built = fs::path(ORB_EXE).parent_path();
  fs::create_directory(dir / "bin");
  fs::copy_file(ORB_EXE, dir / "bin/orbitaliscope");
  fs::copy_file(built / "orbitaliscope-import", dir / "bin/orbitaliscope-import");
  const std::string exe = test::ShellQuoted((dir / "bin/orbitaliscope").string());
  auto run = [&](const std::string& args) {
    const std::string cmd = "cd " + test::ShellQuoted(dir.path().string()) +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY " + exe + " " + args +
                            " </dev/null >run.out 2>run.err";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run("convert cube.obj cube.3d"), 0) << Text(dir, "run.err");
  EXPECT_EQ(run("thumbnail cube.obj cube.png"), 0) << Text(dir, "run.err");
  EXPECT_EQ(run("--mute cube.3d"), 1) << Text(dir, "run.err");
  EXPECT_EQ(
      Text(dir, "run.err"),
      "orbitaliscope: cannot open a window: the program's window module (orbitaliscope-window.so) is not "
      "installed beside it; install the program again (try --headless)\n");
  EXPECT_EQ(run("turntable --frames 2 cube.3d turn.gif"), 0) << Text(dir, "run.err");
  EXPECT_NE(run("drawing cube.3d view.svg"), 0);
  EXPECT_NE(Text(dir, "run.err")
                .find("the program's drawing module (orbitaliscope-drawing.so) is not installed beside it; "
                      "install the program again"),
            std::string::npos)
      << Text(dir, "run.err");
  EXPECT_FALSE(dir.Exists("view.svg"));

  fs::remove(dir / "bin/orbitaliscope-import");
  EXPECT_EQ(run("convert cube.obj again.3d"), 2);
  EXPECT_NE(Text(dir, "run.err")
                .find("cannot read cube.obj: the program's importer (orbitaliscope-import) is not installed "
                      "beside it; install the program again"),
            std::string::npos)
      << Text(dir, "run.err");
  EXPECT_FALSE(dir.Exists("again.3d"));
}

}  // namespace
}  // namespace orb
