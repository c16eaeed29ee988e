#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/scene_store.h"
#include "shell/program_state.h"

namespace orb::test {

void HeadlessTest::SetUp() {
  ResetProgramState();
  Play("");
}

void HeadlessTest::TearDown() {
  SetSys(nullptr);
}

HeadlessPlatform& HeadlessTest::Play(const std::string& script) {
  ScriptParse parsed = ParseScript(script);
  EXPECT_EQ(parsed.error, "");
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
  Scene.PointCount = static_cast<int16_t>(points.size() + 1);
}

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "orb-test-XXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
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
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

RunResult RunHeadless(const ScratchDir& dir, const std::string& script,
                      const std::vector<std::string>& args) {
  dir.WriteText("session.txt", script);
  std::filesystem::remove(dir / "dump.json");
  std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Quote(ORB_EXE) +
                    " --headless --script session.txt --dump dump.json --screenshot shot.png";
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " </dev/null >stdout.txt 2>stderr.txt";
  RunResult r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Bytes err = dir.Read("stderr.txt");
  r.stderr_text.assign(err.begin(), err.end());
  if (dir.Exists("dump.json")) {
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

Bytes PiceModel() {
  std::ifstream in(std::filesystem::path(ORB_SOURCE_DIR) / "assets" / "pice.3d", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ModelFile(const std::vector<FilePoint>& points) {
  return EncodeMainFile(points);
}

std::vector<FilePoint> CountingPoints(int n, int offset) {
  std::vector<FilePoint> pts;
  for (int k = 1; k <= n; ++k) {
    pts.push_back({static_cast<int16_t>(k + offset), static_cast<int16_t>(2 * k + offset),
                   static_cast<int16_t>(3 * k + offset)});
  }
  return pts;
}

std::vector<int> DumpSlots(const nlohmann::json& dump, const char* field, int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) out.push_back(dump.at(field).at(static_cast<size_t>(i - 1)).get<int>());
  return out;
}

}  // namespace orb::test
