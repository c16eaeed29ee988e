/*
 * Sets up state and machines for in-process tests, runs the built program through a shell in a
 * scratch folder, and checks the files, dumps and pictures it leaves. In-process tests work on the
 * global Scene and on the machine handed to SetSys. For whole-program runs, RunHeadless writes the
 * script into a ScratchDir, starts the program there and gathers its status, stderr and JSON dump,
 * which DumpSlots, WorkOf and DifferingFields then take apart. Pictures are checked by drawing the
 * expected content on a fresh Screen and comparing pixels.
 */
#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/scene_store.h"
#include "machine/screen.h"
#include "platform/png_writer.h"
#include "shell/program_state.h"

namespace orb::test {

void HeadlessTest::SetUp() {
  ResetProgramState();
  Play("");
}

// The fixture's machine dies after this, so the global pointer to it is cleared first.
void HeadlessTest::TearDown() {
  SetSys(nullptr);
}

HeadlessPlatform& HeadlessTest::Play(const std::string& script) {
  ScriptParse parsed = ParseScript(script);
  EXPECT_EQ(parsed.error, "");
  // The previous machine is destroyed by this assignment, so references got earlier from Play,
  // machine() or gfx() dangle, and SetSys must follow before anything uses the global machine.
  machine_ = std::make_unique<HeadlessPlatform>(ScriptPlayer(std::move(parsed.events)));
  SetSys(machine_.get());
  return *machine_;
}

void SetModel(const std::vector<FilePoint>& points) {
  for (size_t k = 0; k < points.size(); ++k) {
    Scene.PointX[k + 1] = points[k].x;
    Scene.PointY[k + 1] = points[k].y;
    Scene.PointZ[k + 1] = points[k].z;
  }
  // One more than the number of points: 8 points fill slots 1 to 8 and give 9, an empty model
  // gives 1. Slots beyond the new points keep their old values.
  Scene.PointCount = static_cast<int16_t>(points.size() + 1);
}

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "orb-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable buffer that ends with them.
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have taken rights from the folder, which would stop its removal. The error_code
  // forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::WriteText(const std::string& name, const std::string& text) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened reads as empty; Exists tells the two apart.
Bytes ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

namespace {
std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

RunResult RunHeadless(const ScratchDir& dir, const std::string& script, const std::vector<std::string>& args,
                      const RunEnv& env) {
  dir.WriteText("session.txt", script);
  // Leftovers of an earlier run in the same folder would mislead: an old dump would pass for this
  // run's, and an old "ended" would close the held input at once.
  std::filesystem::remove(dir / "dump.json");
  std::filesystem::remove(dir / "ended");
  const bool piped_dump = env.file_size_limit_kib > 0;
  std::string program = "exec " + Quote(ORB_EXE) + " --headless --script session.txt --screenshot shot.png";
  program += piped_dump ? " --dump /dev/fd/3" : " --dump dump.json";
  for (const std::string& a : args) program += " " + Quote(a);
  // Redirections apply from left to right: descriptor 3 takes the pipe to cat here, before stdout
  // is turned to its file below. The file size limit does not apply to a pipe, and cat runs
  // outside the limited subshell, so the dump arrives whole.
  program += piped_dump ? " 3>&1" : "";
  program += env.input.empty() ? " </dev/null" : "";
  program += " >stdout.txt 2>stderr.txt";
  if (piped_dump) program = "ulimit -f " + std::to_string(env.file_size_limit_kib) + " && " + program;
  for (const auto& [name, value] : env.variables)
    program = "export " + name + "=" + Quote(value) + " && " + program;
  // The program's own status, whatever the commands around it end with.
  std::string cmd = piped_dump ? "(" + program + ") | cat >dump.json; status=${PIPESTATUS[0]}"
                               : "(" + program + "); status=$?";
  if (!env.input.empty()) {
    std::string input = env.input;
    if (env.keep_input_open) {
      // Holds the writing end of the pipe open until "ended" appears, for 300 waits of 0.1 s at
      // most, about 30 seconds, so a run cannot hang the input side forever.
      input += "; for i in $(seq 300); do [ -e ended ] && break; sleep 0.1; done";
      cmd += "; touch ended";
    }
    // The program is now the second part of the pipeline, hence index 1. Its group exits with the
    // saved status, so neither cat nor touch can replace it.
    cmd = "{ " + input + "; } | { " + cmd + "; exit $status; }; status=${PIPESTATUS[1]}";
  }
  cmd += "; exit $status";
  cmd = "cd " + Quote(dir.path().string()) + " && " + cmd;
  RunResult r;
  // bash is named outright because PIPESTATUS is not in plain sh. The whole command is quoted once
  // more, around the quotes already inside it.
  const int raw = std::system(("bash -c " + Quote(cmd)).c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Bytes err = dir.Read("stderr.txt");
  r.stderr_text.assign(err.begin(), err.end());
  // With the piped dump, cat creates the file even when the program wrote nothing, so an empty one
  // is left unparsed and the dump stays null.
  if (dir.Exists("dump.json") && std::filesystem::file_size(dir / "dump.json") > 0) {
    std::ifstream in(dir / "dump.json");
    r.dump = nlohmann::json::parse(in);
  }
  return r;
}

nlohmann::json RunFromMainLoop(const ScratchDir& dir, const std::string& script,
                               const std::vector<std::string>& args) {
  RunResult r = RunHeadless(dir, kPastSplash + script, args);
  EXPECT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
  return r.dump;
}

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int RunProgramIn(const ScratchDir& dir, const std::string& args) {
  const std::string cmd = "cd " + ShellQuoted(dir.path().string()) + " && " + ShellQuoted(ORB_EXE) + " " +
                          args + " </dev/null >run.out 2>run.err";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::filesystem::path> WorkCopies(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception. The order of the entries is unspecified.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("unsaved-", 0) == 0 && e.path().extension() == ".work") out.push_back(e.path());
  }
  return out;
}

WorkCopy ReadWorkCopy(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WorkCopy c;
  EXPECT_EQ(DecodeWorkFile(b, c), "") << path;
  return c;
}

std::string AssimpModel(const std::string& name) {
  return (std::filesystem::path(ORB_ASSIMP_MODELS) / name).string();
}

Bytes PiceModel() {
  std::ifstream in(std::filesystem::path(ORB_SOURCE_DIR) / "assets" / "pice.3d", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ModelFile(const std::vector<FilePoint>& points) {
  return EncodeMainFile(points);
}

// The offset is added to each coordinate: with offset 100 the second point is (102, 104, 106). 3 *
// n + offset must fit in 16 bits.
std::vector<FilePoint> CountingPoints(int n, int offset) {
  std::vector<FilePoint> pts;
  for (int k = 1; k <= n; ++k) {
    pts.push_back({static_cast<int16_t>(k + offset), static_cast<int16_t>(2 * k + offset),
                   static_cast<int16_t>(3 * k + offset)});
  }
  return pts;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadScreenshot(const std::filesystem::path& png) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<Rgb, 16> palette{};
  // A picture of another size also gives an empty result, which PictureShows rejects.
  if (!ReadPalettedPng(png.string(), px, w, h, palette) || w != kScreenWidth || h != kScreenHeight) return {};
  return px;
}

bool PictureShows(const std::vector<uint8_t>& picture, const std::function<void(Screen&)>& draw) {
  if (picture.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight) return false;
  auto screen = std::make_unique<Screen>();
  screen->InitGraph();
  draw(*screen);
  const auto& drawn = screen->gfx.pixels;
  bool any = false;
  for (size_t i = 0; i < drawn.size(); ++i) {
    // Colour 0 counts as not drawn, so the picture may hold anything there, and drawing in colour
    // 0 cannot be checked.
    if (drawn[i] == 0) continue;
    any = true;
    if (picture[i] != drawn[i]) return false;
  }
  // A drawing that sets no pixel proves nothing and counts as not shown, for example an empty line
  // of text.
  return any;
}

std::vector<int> TextRowsShowing(const std::vector<uint8_t>& picture, const std::string& line, int colour) {
  std::vector<int> rows;
  for (int row = 1; row <= kGraphicsTextRows; ++row) {
    // Only the pixels of the line itself are compared, so a row where longer text begins with it
    // matches too.
    const bool shown = PictureShows(picture, [&](Screen& s) {
      s.text.GotoXY(1, row);
      s.text.TextColor(colour);
      s.text.Write(line);
    });
    if (shown) rows.push_back(row);
  }
  return rows;
}

bool ShowsDrawnLines(const std::vector<uint8_t>& picture, const nlohmann::json& viewport, int x, int y,
                     int step, const std::vector<std::string>& lines, int colour) {
  return PictureShows(picture, [&](Screen& s) {
    // The coordinates count from the viewport's corner: in viewport (0, 21, 639, 479) the point
    // (10, 40) is screen pixel (10, 61).
    s.gfx.SetViewPort(viewport.at(0), viewport.at(1), viewport.at(2), viewport.at(3), true);
    s.gfx.SetColor(colour);
    for (size_t i = 0; i < lines.size(); ++i) s.gfx.OutTextXY(x, y + step * static_cast<int>(i), lines[i]);
  });
}

std::vector<int> DumpSlots(const nlohmann::json& dump, const char* field, int first, int last) {
  std::vector<int> out;
  // Slot 1 is element 0 of the dumped array. A missing field or a slot past its end throws.
  for (int i = first; i <= last; ++i) out.push_back(dump.at(field).at(static_cast<size_t>(i - 1)).get<int>());
  return out;
}

nlohmann::json WorkOf(nlohmann::json dump, bool title) {
  for (const char* k :
       {"LastKey", "MouseX", "MouseY", "MouseButtons", "beeps", "redraws", "screen", "QuadX", "QuadY"})
    dump.erase(k);
  if (!title) dump.erase("Title");
  return dump;
}

std::vector<std::string> DifferingFields(const nlohmann::json& a, const nlohmann::json& b) {
  std::vector<std::string> out;
  for (auto it = a.begin(); it != a.end(); ++it) {
    // Looks one way only: fields that b alone holds are not listed. The contains check must come
    // first, as indexing a const object by a missing key is undefined.
    if (!b.contains(it.key()) || b[it.key()] != it.value()) out.push_back(it.key());
  }
  return out;
}

}  // namespace orb::test
