// Shared test helpers: a fresh program state on a headless machine, and runs of
// the real program in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "model/file_io.h"
#include "model/main_file.h"
#include "platform/headless_platform.h"
#include "session/work_file.h"

namespace orb::test {

// A fresh state on a headless machine whose input is the given script.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the machine with one that plays this script.
  HeadlessPlatform& Play(const std::string& script);
  HeadlessPlatform& machine() { return *machine_; }
  Graphics& gfx() { return machine_->screen.gfx; }

 private:
  std::unique_ptr<HeadlessPlatform> machine_;
};

// Puts n points into slots 1.. and sets PointCount.
void SetModel(const std::vector<FilePoint>& points);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const Bytes& bytes) const;
  void WriteText(const std::string& name, const std::string& text) const;
  Bytes Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;
  nlohmann::json dump;  // the --dump written when the program ended
  std::string stderr_text;
};

// What the program's process is given besides its arguments.
struct RunEnv {
  // A shell command (run in dir) whose output is the standard input; /dev/null when empty.
  std::string input;
  // The input stays open until the program has ended.
  bool keep_input_open = false;
  // ulimit -f for the program, in KiB (0: none); its dump then goes through a pipe.
  int file_size_limit_kib = 0;
  // Variables added to the program's environment, as name and value.
  std::vector<std::pair<std::string, std::string>> variables;
};

// Runs the real program headless in dir with the script; MODEL and other arguments follow.
RunResult RunHeadless(const ScratchDir& dir, const std::string& script,
                      const std::vector<std::string>& args = {}, const RunEnv& env = {});

// Runs a session that starts past the splash screen and expects it to end with the
// script (status 3); gives the dump it wrote.
nlohmann::json RunFromMainLoop(const ScratchDir& dir, const std::string& script,
                               const std::vector<std::string>& args = {});

// A word quoted for the shell.
std::string ShellQuoted(const std::string& s);
// Runs the real program in dir with these arguments (quoted for the shell already), its
// standard output and error in run.out and run.err; its exit status.
int RunProgramIn(const ScratchDir& dir, const std::string& args);

// The copies of unsaved work in a folder, and one of them read (it must read whole).
std::vector<std::filesystem::path> WorkCopies(const std::filesystem::path& folder);
WorkCopy ReadWorkCopy(const std::filesystem::path& path);

// A model of Debian's assimp test models, by its path below their folder ("OBJ/spider.obj").
std::string AssimpModel(const std::string& name);

// The demonstration model of the project.
Bytes PiceModel();
// Script lines that take a run from the splash screen into the main loop.
inline const std::string kPastSplash = "line\n";

// A model file of the given points.
Bytes ModelFile(const std::vector<FilePoint>& points);
// n points (k, 2k, 3k) for k = 1..n.
std::vector<FilePoint> CountingPoints(int n, int offset = 0);

// The files of a folder, by name.
std::vector<std::string> FileNames(const std::filesystem::path& folder);

// A screenshot's colour numbers, row by row; empty when it cannot be read.
std::vector<uint8_t> ReadScreenshot(const std::filesystem::path& png);
// True when every pixel that `draw` sets on a blank graphics screen has that
// colour in the picture too.
bool PictureShows(const std::vector<uint8_t>& picture, const std::function<void(Screen&)>& draw);
// The rows of 16-pixel text cells (from 1) at whose first column the picture
// shows `line` as the text output writes it, in the colour given.
std::vector<int> TextRowsShowing(const std::vector<uint8_t>& picture, const std::string& line, int colour);

// True when the picture shows the lines drawn in the 8 x 8 font from (x, y) in
// the dumped viewport, `step` pixels apart, in the colour given.
bool ShowsDrawnLines(const std::vector<uint8_t>& picture, const nlohmann::json& viewport, int x, int y,
                     int step, const std::vector<std::string>& lines, int colour);

// Slots first..last of a dumped array field (slot numbers from 1).
std::vector<int> DumpSlots(const nlohmann::json& dump, const char* field, int first, int last);

// A dump without what undo does not restore: the readings of the devices and the screen,
// and the corners of the last quad drawn; without the title, which follows the files, too
// unless `title` keeps it.
nlohmann::json WorkOf(nlohmann::json dump, bool title = false);

// The fields of `a` that `b` lacks or holds otherwise.
std::vector<std::string> DifferingFields(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace orb::test
