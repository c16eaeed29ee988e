// Recovery of unsaved work: the copy in the state folder on every way of ending,
// after a kill, and --recover, driven through the real program headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/objects_file.h"
#include "objects_support.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::vector<std::string> kKeep = {"--recovery-dir", "state"};

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    test::TwoObjects().WriteTo(dir, "two.obj");
  }
  // The copies in the state folder.
  std::vector<fs::path> Copies() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "state", ec)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("unsaved-", 0) == 0 && e.path().extension() == ".3d") out.push_back(e.path());
    }
    return out;
  }
  // The only copy, read back.
  ObjectsFileData OnlyCopy() {
    const std::vector<fs::path> copies = Copies();
    EXPECT_EQ(copies.size(), 1u);
    if (copies.size() != 1) return {};
    std::ifstream in(copies[0], std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseObjectsFile(b);
  }
  // Runs the script in the background, waits for ready.json, then sends the signal; the status.
  int RunAndSignal(const std::string& script, const std::string& signal) {
    dir.WriteText("session.txt", test::kPastSplash + script);
    // The program itself runs in the background, so that the signal reaches it; with job control,
    // since a shell without it starts background commands with SIGINT ignored.
    const std::string cmd =
        "set -m; cd " + Quote(dir.path().string()) + " || exit 1; " + Quote(ORB_EXE) +
        " --headless --script session.txt --recovery-dir state --dump dump.json"
        " </dev/null >stdout.txt 2>stderr.txt & pid=$!; "
        "for i in $(seq 1200); do [ -e ready.json ] && break; sleep 0.05; done; kill -" +
        signal +
        " $pid; for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "kill -KILL $pid 2>/dev/null; wait $pid";
    const int raw = std::system(("bash -c " + Quote(cmd)).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  json Load(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::ScratchDir dir;
};

// The copy holds the dumped model and its objects.
void ExpectCopyOf(const ObjectsFileData& copy, const json& d, const std::string& what) {
  ASSERT_EQ(copy.error, "") << what;
  const int count = d["PointCount"];
  EXPECT_EQ(copy.point_count, count) << what;
  ASSERT_EQ(copy.points.size(), static_cast<size_t>(count - 1)) << what;
  for (int i = 0; i < count - 1; ++i) {
    EXPECT_EQ(copy.points[static_cast<size_t>(i)].x, d["PointX"][i]) << what << " slot " << i + 1;
    EXPECT_EQ(copy.points[static_cast<size_t>(i)].z, d["PointZ"][i]) << what << " slot " << i + 1;
  }
  ASSERT_EQ(copy.objects.size(), static_cast<size_t>(d["ObjectCount"].get<int>())) << what;
  for (size_t k = 0; k < copy.objects.size(); ++k) {
    EXPECT_EQ(copy.objects[k].start, d["ObjectStart"][k]) << what;
    EXPECT_EQ(copy.objects[k].x, d["AxisPosX"][k]) << what;
  }
}

TEST_F(RecoveryTest, EveryEndTheProgramSeesKeepsTheUnsavedWork) {
  struct Case {
    const char* what;
    std::string end;
    int status;
  };
  const std::string work = test::LoadObjectsScript("two.obj") + "keys k\n";
  for (const Case& c : {Case{"key 1", "keys 1\n", 0},
                        {"quit prompt", "keys \\ey\n", 0},
                        {"File menu quit", "fkey 1\nkeys mmmmm+y\n", 0},
                        {"end of the script", "", kScriptEndStatus}}) {
    fs::remove_all(dir / "state");
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + work + c.end, kKeep);
    EXPECT_EQ(r.status, c.status) << c.what << r.stderr_text;
    ExpectCopyOf(OnlyCopy(), r.dump, c.what);
  }
  for (const char* sig : {"TERM", "HUP", "INT"}) {
    fs::remove_all(dir / "state");
    fs::remove(dir / "ready.json");
    const int status = RunAndSignal(work + "dump ready.json\nidle 1000000000\n", sig);
    const int number = std::string(sig) == "TERM" ? 15 : std::string(sig) == "HUP" ? 1 : 2;
    EXPECT_EQ(status, 128 + number) << sig;
    ExpectCopyOf(OnlyCopy(), Load("dump.json"), sig);
  }
}

TEST_F(RecoveryTest, NoCopyWhileTheWorkIsAsLoadedOrSaved) {
  test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys k\nkeys j\nkeys 1\n", kKeep);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Copies().empty());
  // Changed, autosaved, then saved: the copy goes.
  r = test::RunHeadless(dir, test::kPastSplash + "keys 0\nidle 7000\nfkey 1\nkeys +\\e\nkeys 1\n", kKeep);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_TRUE(Copies().empty());
  EXPECT_NE(dir.Read("pice.3d"), test::PiceModel());  // the turned model was saved
}

TEST_F(RecoveryTest, AKillAfterAnAutosaveLosesAtMostTheLastMinute) {
  const test::RunResult turned = test::RunHeadless(dir, test::kPastSplash + "keys 0\n");
  // 60 s of the virtual clock pass in the idle checks, then the kill.
  const int status = RunAndSignal("keys 0\nidle 6500\ndump ready.json\nidle 1000000000\n", "KILL");
  EXPECT_EQ(status, 128 + 9);
  ExpectCopyOf(OnlyCopy(), turned.dump, "SIGKILL");
}

TEST_F(RecoveryTest, RecoverGivesBackTheModelTheObjectsAndTheMainFileName) {
  const test::RunResult first =
      test::RunHeadless(dir,
                        test::kPastSplash + test::LoadObjectsScript("two.obj") +
                            "fkey 1\nkeys mm+\nline other.3d\nkeys \\e\n" + "keys k0\nkeys 1\n",
                        kKeep);
  ASSERT_EQ(first.status, 0) << first.stderr_text;
  ASSERT_EQ(Copies().size(), 1u);

  // The next start says where the work is.
  test::RunResult told = test::RunHeadless(dir, test::kPastSplash + "keys 1\n", kKeep);
  EXPECT_NE(told.stderr_text.find("unsaved work from "), std::string::npos) << told.stderr_text;
  EXPECT_NE(told.stderr_text.find(Copies()[0].string() + "; --recover opens it"), std::string::npos)
      << told.stderr_text;

  // --recover: the model as it was, saved where the user meant.
  const test::RunResult back =
      test::RunHeadless(dir, test::kPastSplash + "dump back.json\nfkey 1\nkeys +\\e\nkeys 1\n",
                        {"--recovery-dir", "state", "--recover"});
  ASSERT_EQ(back.status, 0) << back.stderr_text;
  const json b = Load("back.json");
  EXPECT_EQ(b["MainFileName"], "other.3d");
  for (const char* f : {"PointCount", "ObjectCount", "ObjectStart", "AxisPosX", "AxisPosY", "AxisPosZ"})
    EXPECT_EQ(b[f], first.dump[f]) << f;
  const int n = first.dump["PointCount"].get<int>() - 1;
  EXPECT_EQ(test::DumpSlots(b, "PointX", 1, n), test::DumpSlots(first.dump, "PointX", 1, n));
  EXPECT_EQ(test::DumpSlots(b, "PointY", 1, n), test::DumpSlots(first.dump, "PointY", 1, n));
  ASSERT_TRUE(dir.Exists("other.3d"));
  const MainFileData saved = ParseMainFile(dir.Read("other.3d"));
  ASSERT_EQ(saved.points.size(), static_cast<size_t>(n));
  EXPECT_EQ(saved.points[0].x, b["PointX"][0]);
  // Saved: nothing is left to recover.
  EXPECT_TRUE(Copies().empty());
}

TEST_F(RecoveryTest, OldCopiesGoAfterFourteenDaysAndAtMostTenAreKept) {
  fs::create_directories(dir / "state");
  const auto now = fs::file_time_type::clock::now();
  const Bytes copy = EncodeObjectsFile(5, {}, test::CountingPoints(4));
  for (int i = 0; i < 14; ++i) {
    const std::string name =
        "unsaved-2026010" + std::to_string(i % 10) + "-1200" + std::to_string(10 + i) + "-7.3d";
    dir.Write("state/" + name, copy);
    // Copies 0 and 1 are 15 days old; the others an hour apart.
    fs::last_write_time(dir / ("state/" + name),
                        now - (i < 2 ? std::chrono::hours(24 * 15) : std::chrono::hours(14 - i)));
  }
  // A name without its copy goes; the name of a copy kept stays.
  dir.WriteText("state/unsaved-20260101-000000-9.3d.name", "lost.3d\n");
  const std::string kept = "state/unsaved-20260103-120023-7.3d.name";
  dir.WriteText(kept, "kept.3d\n");
  const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys 1\n", kKeep);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(dir.Exists("state/unsaved-20260101-000000-9.3d.name"));
  EXPECT_TRUE(dir.Exists(kept));
  const std::vector<fs::path> left = Copies();
  EXPECT_EQ(left.size(), 10u);
  for (const fs::path& p : left) {
    EXPECT_GE(fs::last_write_time(p), now - std::chrono::hours(11)) << p;
  }
}

TEST_F(RecoveryTest, AHeadlessRunKeepsNoCopyUnlessAsked) {
  const std::string state = (dir / "xdg").string();
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys k\nkeys 1\n");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(state));
}

}  // namespace
}  // namespace orb
