// Recovery of unsaved work: the copy in the state folder on every way of ending,
// after a kill, --recover and the question after the splash, one copy per running
// program, and a state folder that others cannot turn against the user; driven
// through the real program headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "objects_support.h"
#include "session/work_file.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::vector<std::string> kKeep = {"--recovery-dir", "state"};
const std::vector<std::string> kRecover = {"--recovery-dir", "state", "--recover"};

// The work undo restores; the title is part of it here, since the copy keeps the files' names.
json Work(const json& d) {
  return test::WorkOf(d, true);
}

std::vector<std::string> Differ(const json& a, const json& b) {
  return test::DifferingFields(a, b);
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Command list entry 9 appends eight.3d as object 1; entry 8 opens the overview, its entry 2 the
// attributes dialog; a row is edited by moving to it and typing.
const std::string kDetails = "keys qmmmmmmmm+\nkeys x\nline eight.3d\nkeys i+\nkeys m+\n";
std::string Edit(int steps, const std::string& typed) {
  return "keys " + std::string(static_cast<size_t>(steps), 'm') + "\\s\nline " + typed + "\n";
}
const std::string kCloseDetails = "keys \\e\\e\\e\n";

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
    test::TwoObjects().WriteTo(dir, "two.obj");
  }
  // The copies in the state folder.
  std::vector<fs::path> Copies() { return test::WorkCopies(dir / "state"); }
  WorkCopy Read(const fs::path& p) { return test::ReadWorkCopy(p); }
  // Runs the script in the background, waits for ready.json, then sends the signal; the status.
  int RunAndSignal(const std::string& script, const std::string& signal, const std::string& args = "") {
    dir.WriteText("session.txt", test::kPastSplash + script);
    fs::remove(dir / "ready.json");
    // The program itself runs in the background, so that the signal reaches it; with job control,
    // since a shell without it starts background commands with SIGINT ignored.
    const std::string cmd =
        "set -m; cd " + Quote(dir.path().string()) + " || exit 1; " + Quote(ORB_EXE) +
        " --headless --script session.txt --recovery-dir state --dump dump.json " + args +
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
  // A start with --recover: the work at the start of the main loop.
  json Recovered() {
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "dump back.json\n", kRecover);
    EXPECT_EQ(r.status, kScriptEndStatus) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("recovered the unsaved work of "), std::string::npos) << r.stderr_text;
    return Load("back.json");
  }
  test::ScratchDir dir;
};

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
    ASSERT_EQ(Copies().size(), 1u) << c.what;
    EXPECT_EQ(Read(Copies()[0]).work.scene.PointX[1], r.dump["PointX"][0]) << c.what;
    // Only the copy is left: no lock file, no file half written.
    EXPECT_EQ(test::FileNames(dir / "state").size(), 1u) << c.what;
  }
  for (const char* sig : {"TERM", "HUP", "INT"}) {
    fs::remove_all(dir / "state");
    const int status = RunAndSignal(work + "dump ready.json\nidle 1000000000\n", sig);
    const int number = std::string(sig) == "TERM" ? 15 : std::string(sig) == "HUP" ? 1 : 2;
    EXPECT_EQ(status, 128 + number) << sig;
    ASSERT_EQ(Copies().size(), 1u) << sig;
    EXPECT_EQ(Read(Copies()[0]).work.scene.PointX[1], Load("dump.json")["PointX"][0]) << sig;
  }
}

// Each field the objects file left out: set, the program ended, --recover: the same work.
TEST_F(RecoveryTest, TheCopyHoldsEveryFieldUndoRestores) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> fields;  // among those it changes
  };
  const std::string objects = test::LoadObjectsScript("two.obj");
  const std::vector<Case> cases = {
      {"object attributes",
       kDetails + Edit(1, "0") + Edit(6, "1.5") + Edit(1, "-2.5") + Edit(1, "0.75") + Edit(1, "3") +
           "keys +\n" + kCloseDetails,
       {"ObjectCount", "MaxPlusRotation", "MaxMinusRotation", "CurrentRotation", "CurrentAxis"}},
      {"current object", objects + test::SelectObjectScript("2"), {"CurrentObject"}},
      {"object turned", objects + test::SelectObjectScript("2") + "fkey 5\nkeys mm+00\\e\\e\n", {"PointX"}},
      {"slots past the model", "keys 4\n", {"PointX"}},
      {"polar form", "keys 7\n", {"PointRadius", "PointAngle"}},
      {"settings", "fkey 4\nkeys mmmm\\s\nline 40\nkeys \\ex\n", {}},
      {"colour", "keys c\nline 3\n", {"DrawColor"}},
      {"switch", "keys r\n", {"UseCurrentAxle"}},
      {"main file name", "fkey 1\nkeys mm+\nline other.3d\nkeys \\e\nkeys k\n", {"MainFileName"}},
  };
  const json start = Work(test::RunFromMainLoop(dir, ""));
  std::string all;
  for (const Case& c : cases) {
    fs::remove_all(dir / "state");
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + c.script, kKeep);
    ASSERT_EQ(r.status, kScriptEndStatus) << c.what << r.stderr_text;
    const json ended = Work(r.dump);
    const std::vector<std::string> changed = Differ(start, ended);
    EXPECT_FALSE(changed.empty()) << c.what;
    for (const std::string& f : c.fields)
      EXPECT_NE(std::find(changed.begin(), changed.end(), f), changed.end()) << c.what << ": " << f;
    EXPECT_EQ(Differ(ended, Work(Recovered())), std::vector<std::string>{}) << c.what;
    all += c.script;
  }
  // All of them, and SIGTERM.
  fs::remove_all(dir / "state");
  EXPECT_EQ(RunAndSignal(all + "dump ready.json\nidle 1000000000\n", "TERM"), 128 + 15);
  EXPECT_EQ(Differ(Work(Load("dump.json")), Work(Recovered())), std::vector<std::string>{});
}

TEST_F(RecoveryTest, NoCopyWhileTheWorkIsAsLoadedOrSaved) {
  // Moved there and back, and a new name: the work is as loaded.
  test::RunResult r = test::RunHeadless(
      dir, test::kPastSplash + "keys k\nkeys j\nfkey 1\nkeys mm+\nline other.3d\nkeys \\e\nkeys 1\n", kKeep);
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
  ASSERT_EQ(Copies().size(), 1u);
  const WorkCopy copy = Read(Copies()[0]);
  for (int i = 1; i < turned.dump["PointCount"].get<int>(); ++i)
    ASSERT_EQ(copy.work.scene.PointX[static_cast<size_t>(i)], turned.dump["PointX"][i - 1]) << i;
  // A killed program's copy is offered to the next start.
  const test::RunResult next = test::RunHeadless(dir, test::kPastSplash + "keys x\n", kKeep);
  EXPECT_NE(next.stderr_text.find("unsaved work from "), std::string::npos) << next.stderr_text;
}

TEST_F(RecoveryTest, RecoverInAnotherFolderSavesWhereTheWorkCameFrom) {
  const test::RunResult first = test::RunHeadless(
      dir, test::kPastSplash + "fkey 1\nkeys mm+\nline other.3d\nkeys \\e\nkeys k0\nkeys 1\n", kKeep);
  ASSERT_EQ(first.status, 0) << first.stderr_text;
  ASSERT_EQ(Copies().size(), 1u);
  const WorkCopy copy = Read(Copies()[0]);
  EXPECT_EQ(copy.main_file_path, fs::weakly_canonical(dir / "other.3d").string());

  test::ScratchDir elsewhere;
  elsewhere.Write("pice.3d", test::PiceModel());
  const test::RunResult back = test::RunHeadless(elsewhere, test::kPastSplash + "fkey 1\nkeys +\\e\nkeys 1\n",
                                                 {"--recovery-dir", (dir / "state").string(), "--recover"});
  ASSERT_EQ(back.status, 0) << back.stderr_text;
  EXPECT_EQ(back.dump["MainFileName"], "other.3d");
  EXPECT_FALSE(elsewhere.Exists("other.3d"));
  ASSERT_TRUE(dir.Exists("other.3d"));
  const MainFileData saved = ParseMainFile(dir.Read("other.3d"));
  ASSERT_EQ(saved.points.size(), static_cast<size_t>(first.dump["PointCount"].get<int>() - 1));
  EXPECT_EQ(saved.points[0].x, first.dump["PointX"][0]);
  EXPECT_TRUE(Copies().empty());  // saved: nothing is left to recover
}

TEST_F(RecoveryTest, TheQuestionAfterTheSplash) {
  const std::string kept = test::kPastSplash + "keys k0\nkeys 1\n";
  const json start = Work(test::RunFromMainLoop(dir, "screenshot start.png\n"));
  const std::vector<uint8_t> start_screen = test::ReadScreenshot(dir / "start.png");
  ASSERT_FALSE(start_screen.empty());
  struct Case {
    const char* key;
    bool recovered;
    size_t copies_after;
  };
  // Keys typed before the question is shown (no idle check between) do not answer it; Enter
  // and space (the splash's keys) are no answer at all.
  for (const Case& c :
       {Case{"r", true, 1}, {"d", false, 0}, {"x", false, 1}, {"\\e", false, 1}, {"\\n\\sr", true, 1}}) {
    for (const char* ahead : {"", "keys r\n", "keys d\n"}) {
      fs::remove_all(dir / "state");
      const test::RunResult made = test::RunHeadless(dir, kept, kKeep);
      ASSERT_EQ(Copies().size(), 1u);
      const test::RunResult r =
          test::RunHeadless(dir,
                            test::kPastSplash + ahead + "idle 1\ndump ask.json\nkeys " + std::string(c.key) +
                                "\ndump after.json\nscreenshot after.png\n",
                            kKeep);
      EXPECT_EQ(r.status, kScriptEndStatus) << c.key << r.stderr_text;
      const json ask = Load("ask.json");
      ASSERT_EQ(ask["screen"]["mode"], "text80") << c.key;
      EXPECT_EQ(ask["screen"]["text"][0], "Unsaved work is kept:") << ask["screen"];
      const std::string row = ask["screen"]["text"][1];
      EXPECT_EQ(row.rfind("  20", 0), 0u) << row;
      EXPECT_NE(row.find("  " + std::to_string(made.dump["PointCount"].get<int>() - 1) + " points  " +
                         (dir / "pice.3d").string()),
                std::string::npos)
          << row;
      EXPECT_EQ(ask["screen"]["text"][3], "r recovers it, d discards it, Esc keeps it for later");
      const json after = Load("after.json");
      EXPECT_EQ(after["screen"]["mode"], "graphics") << c.key;
      EXPECT_EQ(Differ(Work(after), c.recovered ? Work(made.dump) : start), std::vector<std::string>{})
          << c.key << ahead;
      EXPECT_EQ(Copies().size(), c.copies_after) << c.key << ahead;
      // Kept or discarded, the program goes on as it does without a copy.
      if (!c.recovered) {
        EXPECT_EQ(test::ReadScreenshot(dir / "after.png"), start_screen) << c.key;
      }
    }
  }
  // With --recover, or headless without --recovery-dir, nothing is asked.
  fs::remove_all(dir / "state");
  test::RunHeadless(dir, kept, kKeep);
  EXPECT_EQ(Work(test::RunFromMainLoop(dir, "")), start);
  EXPECT_EQ(Recovered()["screen"]["mode"], "graphics");
}

TEST_F(RecoveryTest, ASecondProgramIsNotOfferedTheCopyOfOneThatRuns) {
  // The first autosaves a copy and keeps running.
  dir.WriteText("session.txt", test::kPastSplash + "keys 0\nidle 6500\ndump ready.json\nidle 1000000000\n");
  const std::string cmd =
      "cd " + Quote(dir.path().string()) + " && { " + Quote(ORB_EXE) +
      " --headless --script session.txt --recovery-dir state </dev/null >/dev/null 2>&1 & "
      "echo $! >pid; }; for i in $(seq 1200); do [ -e ready.json ] && break; sleep 0.05; done";
  ASSERT_EQ(std::system(("bash -c " + Quote(cmd)).c_str()), 0);
  ASSERT_EQ(Copies().size(), 1u);
  const fs::path live = Copies()[0];
  const test::RunResult second = test::RunHeadless(dir, test::kPastSplash + "dump second.json\n", kRecover);
  EXPECT_NE(second.stderr_text.find("no unsaved work is kept"), std::string::npos) << second.stderr_text;
  EXPECT_EQ(Load("second.json")["PointX"], test::RunFromMainLoop(dir, "")["PointX"]);
  EXPECT_TRUE(fs::exists(live));
  // Ended, its copy is offered.
  const std::string pid = [&] {
    std::ifstream in(dir / "pid");
    std::string p;
    in >> p;
    return p;
  }();
  ASSERT_EQ(std::system(("bash -c " + Quote("kill -TERM " + pid + "; while kill -0 " + pid +
                                            " 2>/dev/null; do sleep 0.05; done"))
                            .c_str()),
            0);
  const test::RunResult third = test::RunHeadless(dir, test::kPastSplash + "keys x\n", kKeep);
  EXPECT_NE(third.stderr_text.find(live.filename().string()), std::string::npos) << third.stderr_text;
}

TEST_F(RecoveryTest, OldCopiesGoAfterFourteenDaysAndAtMostTenAreKept) {
  fs::create_directories(dir / "state");
  fs::permissions(dir / "state", fs::perms::owner_all, fs::perm_options::replace);
  const int64_t now = std::time(nullptr);
  WorkCopy copy;
  for (int i = 0; i < 14; ++i) {
    // Copies 0 and 1 are 15 days old; the others an hour apart.
    copy.written = now - (i < 2 ? 15 * 24 * 3600 : (14 - i) * 3600);
    dir.Write("state/unsaved-2026010" + std::to_string(i % 10) + "-1200" + std::to_string(10 + i) + "-7.work",
              EncodeWorkFile(copy));
  }
  // A lock without its copy and a copy half written, of programs that ended, go.
  dir.WriteText("state/unsaved-20260101-000000-9.lock", "");
  dir.WriteText("state/unsaved-20260101-000000-8.tmp", "half");
  const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "idle 1\nkeys x\nkeys 1\n", kKeep);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_FALSE(dir.Exists("state/unsaved-20260101-000000-9.lock"));
  EXPECT_FALSE(dir.Exists("state/unsaved-20260101-000000-8.tmp"));
  const std::vector<fs::path> left = Copies();
  EXPECT_EQ(left.size(), 10u);
  for (const fs::path& p : left) EXPECT_GE(Read(p).written, now - 11 * 3600) << p;
}

TEST_F(RecoveryTest, AHeadlessRunKeepsNoCopyUnlessAsked) {
  const std::string state = (dir / "xdg").string();
  test::RunEnv env;
  env.variables = {{"XDG_STATE_HOME", state}};
  const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys k\nkeys 1\n", {}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(state));
}

TEST_F(RecoveryTest, RecoverIsRefusedWithAModelAndHeadlessWithoutAFolder) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--recovery-dir", "state", "--recover", "pice.3d"}, {"--recover"}}) {
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.stderr_text.find("--recover"), std::string::npos) << r.stderr_text;
  }
}

// The folder and the copies must be the user's own: a folder, link or copy planted by
// someone else changes no file and loses no copy.
TEST_F(RecoveryTest, APlantedFolderLinkOrCopyChangesNothing) {
  const std::string victim_text = "important\n";
  dir.WriteText("important.txt", victim_text);
  const std::string work = test::kPastSplash + "keys k0\nkeys 1\n";
  auto victim_intact = [&](const char* what) {
    EXPECT_EQ(dir.Read("important.txt"), Bytes(victim_text.begin(), victim_text.end())) << what;
    EXPECT_EQ(fs::status(dir / "important.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
        << what;
  };
  fs::permissions(
      dir / "important.txt",
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
      fs::perm_options::replace);

  // The folder a link, or open to others: refused in one line, nothing written there.
  fs::create_directories(dir / "target");
  fs::permissions(dir / "target",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  fs::create_directory_symlink("target", dir / "state");
  test::RunResult r = test::RunHeadless(dir, work, kKeep);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.stderr_text.find("is a symbolic link: no copies of unsaved work are kept"), std::string::npos)
      << r.stderr_text;
  EXPECT_TRUE(fs::is_empty(dir / "target"));
  EXPECT_EQ(fs::status(dir / "target").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  fs::remove(dir / "state");
  fs::create_directory(dir / "state");
  fs::permissions(dir / "state", fs::perms::all, fs::perm_options::replace);
  r = test::RunHeadless(dir, work, kKeep);
  EXPECT_NE(r.stderr_text.find("has mode 0777, not 0700"), std::string::npos) << r.stderr_text;
  EXPECT_TRUE(fs::is_empty(dir / "state"));
  if (::geteuid() == 0) {  // a folder of another user
    fs::permissions(dir / "state", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown((dir / "state").c_str(), 65534, 65534), 0);
    r = test::RunHeadless(dir, work, kKeep);
    EXPECT_NE(r.stderr_text.find("belongs to another user"), std::string::npos) << r.stderr_text;
    EXPECT_TRUE(fs::is_empty(dir / "state"));
  }
  fs::remove_all(dir / "state");

  // The user's own copy, then planted ones: links to the victim (which holds a copy naming
  // it), a copy of another user, ten dated in the future, a damaged one, a huge sparse one.
  r = test::RunHeadless(dir, work, kKeep);
  ASSERT_EQ(Copies().size(), 1u);
  const fs::path own = Copies()[0];
  const Bytes own_bytes = dir.Read("state/" + own.filename().string());
  WorkCopy planted;
  planted.work.scene.MainFileName = "important.txt";
  planted.main_file_path = (dir / "important.txt").string();
  planted.written = std::time(nullptr) + 10LL * 365 * 24 * 3600;
  dir.Write("planted.work", EncodeWorkFile(planted));
  for (const char* n :
       {"unsaved-29990101-000000-1.work", "unsaved-29990101-000000-1.lock", "unsaved-29990101-000000-2.work"})
    fs::create_symlink(
        dir / (std::string(n).find("-2.") != std::string::npos ? "planted.work" : "important.txt"),
        dir / "state" / n);
  for (int i = 0; i < 10; ++i) {
    planted.written += 1;
    dir.Write("state/unsaved-29990102-00000" + std::to_string(i) + "-3.work", EncodeWorkFile(planted));
  }
  Bytes damaged = EncodeWorkFile(planted);
  damaged[100] ^= 1;
  dir.Write("state/unsaved-29990103-000000-4.work", damaged);
  {
    const int fd = ::open((dir / "state/unsaved-29990103-000000-5.work").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
    ::close(fd);
  }
  if (::geteuid() == 0) {
    dir.Write("state/unsaved-29990104-000000-6.work", EncodeWorkFile(planted));
    ASSERT_EQ(::chown((dir / "state/unsaved-29990104-000000-6.work").c_str(), 65534, 65534), 0);
  }
  // The next start is offered the user's copy (the newest real one), and pruning keeps it.
  r = test::RunHeadless(dir, test::kPastSplash + "idle 1\ndump ask.json\nkeys x\nkeys 1\n", kKeep);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find(own.filename().string()), std::string::npos) << r.stderr_text;
  EXPECT_EQ(dir.Read("state/" + own.filename().string()), own_bytes);
  victim_intact("offer");
  for (const char* bad :
       {"-4.work is not used: the copy is damaged (its checksum does not match)",
        "-5.work is not used: the copy is too large", "-2.work is not used: it is a symbolic link"})
    EXPECT_NE(r.stderr_text.find(bad), std::string::npos) << bad << "\n" << r.stderr_text;
  // --recover takes the user's copy, never the planted ones; the work saved goes where it came from.
  r = test::RunHeadless(dir, test::kPastSplash + "keys k\nfkey 1\nkeys +\\e\nkeys 1\n", kRecover);
  EXPECT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_EQ(r.dump["MainFileName"], "pice.3d");
  victim_intact("recover and save");
  EXPECT_TRUE(fs::is_symlink(dir / "state/unsaved-29990101-000000-1.work"));
  // A copy that is not used is said once, and set aside until it is pruned.
  EXPECT_EQ(fs::file_size(dir / "state/unsaved-29990103-000000-5.unusable"), 3ULL << 30);
  EXPECT_TRUE(fs::is_symlink(dir / "state/unsaved-29990101-000000-2.unusable"));
  r = test::RunHeadless(dir, test::kPastSplash + "idle 1\nkeys x\nkeys 1\n", kKeep);
  EXPECT_EQ(r.stderr_text.find("is not used"), std::string::npos) << r.stderr_text;
  victim_intact("said once");
}

// Every door that names the main file, every way of ending: the copy reads back as the work.
TEST_F(RecoveryTest, EveryCopyReadsBackWhateverNamedItsFile) {
  const fs::path far = dir / "a folder with a name long enough to pass thirty characters";
  fs::create_directories(far);
  std::ofstream(far / "pice.3d", std::ios::binary)
      .write(reinterpret_cast<const char*>(test::PiceModel().data()),
             static_cast<std::streamsize>(test::PiceModel().size()));
  fs::copy_file(fs::path(ORB_ASSIMP_MODELS) / "OBJ/spider.obj", dir / "Stanford_Bunny_high_resolution.obj");
  struct Door {
    const char* what;
    std::string script;
    std::string args;
  };
  const std::vector<Door> doors = {
      {"command line", "keys k\n", Quote((far / "pice.3d").string())},
      {"Set name", "fkey 1\nkeys mm+\nline " + std::string(30, 'n') + ".3d\nkeys \\e\nkeys k\n", ""},
      {"drop from another folder", "drop " + (far / "pice.3d").string() + "\nidle 1\nkeys k\n", ""},
      {"long stem", "keys k\n", "Stanford_Bunny_high_resolution.obj"},
  };
  struct End {
    const char* what;
    std::string keys;
    const char* signal;
  };
  const std::vector<End> ends = {{"key 1", "keys 1\n", nullptr},
                                 {"quit prompt", "keys \\ey\n", nullptr},
                                 {"end of the script", "", nullptr},
                                 {"SIGTERM", "dump ready.json\nidle 1000000000\n", "TERM"}};
  for (const Door& door : doors) {
    for (const End& end : ends) {
      fs::remove_all(dir / "state");
      const std::string what = std::string(door.what) + ", " + end.what;
      if (end.signal != nullptr) {
        RunAndSignal(door.script + end.keys, end.signal, door.args);
      } else {
        dir.WriteText("session.txt", test::kPastSplash + door.script + end.keys);
        const std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Quote(ORB_EXE) +
                                " --headless --script session.txt --recovery-dir state --dump dump.json " +
                                door.args + " </dev/null >stdout.txt 2>stderr.txt";
        ASSERT_NE(std::system(cmd.c_str()), -1);
      }
      const json ended = Load("dump.json");
      ASSERT_EQ(Copies().size(), 1u) << what;
      Read(Copies()[0]);
      const test::RunResult next = test::RunHeadless(dir, test::kPastSplash + "keys 1\n", kKeep);
      EXPECT_EQ(next.stderr_text.find("is not used"), std::string::npos) << what << next.stderr_text;
      EXPECT_EQ(Differ(Work(Recovered()), Work(ended)), std::vector<std::string>{}) << what;
      // Recovered and ended again, the copy reads back once more.
      const test::RunResult again = test::RunHeadless(dir, test::kPastSplash + "keys k1\n", kRecover);
      ASSERT_EQ(Copies().size(), 1u) << what;
      Read(Copies()[0]);
      EXPECT_EQ(Differ(Work(Recovered()), Work(again.dump)), std::vector<std::string>{}) << what;
    }
  }
}

// A save removes the copy at once: a kill right after it offers nothing; so does an undo back
// to what is on disk.
TEST_F(RecoveryTest, ACopyGoesWhenItsWorkIsSaved) {
  const std::string autosaved = "keys 0\nidle 6500\n";
  for (const std::string& clean : {std::string("fkey 1\nkeys +\\e\n"), std::string("undo\n")}) {
    fs::remove_all(dir / "state");
    dir.Write("pice.3d", test::PiceModel());
    const int status = RunAndSignal(
        autosaved + "dump copied.json\n" + clean + "idle 3\ndump ready.json\nidle 1000000000\n", "KILL");
    EXPECT_EQ(status, 128 + 9);
    EXPECT_TRUE(Copies().empty()) << clean;
    const test::RunResult next = test::RunHeadless(dir, test::kPastSplash + "keys 1\n", kKeep);
    EXPECT_EQ(next.stderr_text.find("unsaved work from"), std::string::npos) << clean << next.stderr_text;
  }
}

// Two programs ended with unsaved work: the question lists both, the newest first, and each can
// be recovered, by the question or by --recover=FILE.
TEST_F(RecoveryTest, EveryKeptCopyCanBeChosen) {
  // The older moved right, the newer left; the older's copy dated two hours back.
  const auto two_copies = [&](json& older, json& newer) {
    fs::remove_all(dir / "state");
    older = test::RunHeadless(dir, test::kPastSplash + "keys k\nkeys 1\n", kKeep).dump;
    ASSERT_EQ(Copies().size(), 1u);
    WorkCopy first = Read(Copies()[0]);
    first.written -= 7200;
    dir.Write("state/" + Copies()[0].filename().string(), EncodeWorkFile(first));
    newer = test::RunHeadless(dir, test::kPastSplash + "idle 1\nkeys x\nkeys jj1\n", kKeep).dump;
    ASSERT_EQ(Copies().size(), 2u);
  };
  json older, newer;
  two_copies(older, newer);
  const test::RunResult asked = test::RunHeadless(
      dir, test::kPastSplash + "idle 1\ndump ask.json\nkeys m\ndump moved.json\nkeys r\n", kKeep);
  const json ask = Load("ask.json");
  EXPECT_EQ(ask["screen"]["text"][0], "2 copies of unsaved work are kept:");
  const std::string first = ask["screen"]["text"][1], second = ask["screen"]["text"][2];
  EXPECT_EQ(first.rfind("> ", 0), 0u) << first;
  EXPECT_EQ(second.rfind("  ", 0), 0u) << second;
  EXPECT_GT(first.substr(2, 16), second.substr(2, 16));  // the newest first, by date and time
  EXPECT_EQ(ask["screen"]["text"][4],
            "i m choose, r recovers the chosen one, d discards it, Esc keeps them for later");
  EXPECT_EQ(Load("moved.json")["screen"]["text"][2].get<std::string>().rfind("> ", 0), 0u);
  EXPECT_EQ(Differ(Work(asked.dump), Work(older)), std::vector<std::string>{});
  // The newer is still kept: offered alone next time, beside the copy the run carried on.
  EXPECT_EQ(Copies().size(), 2u);

  // By name, with the folder or without: each of the two; a name of no copy is refused.
  two_copies(older, newer);
  std::vector<fs::path> copies = Copies();
  for (size_t i = 0; i < copies.size(); ++i) {
    const WorkCopy held = Read(copies[i]);
    const std::string named = i == 0 ? copies[i].string() : copies[i].filename().string();
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "dump back.json\n",
                                                {"--recovery-dir", "state", "--recover=" + named});
    EXPECT_NE(r.stderr_text.find("recovered the unsaved work of "), std::string::npos) << r.stderr_text;
    EXPECT_EQ(Load("back.json")["PointX"][0], held.work.scene.PointX[1]) << named;
  }
  const test::RunResult none = test::RunHeadless(dir, test::kPastSplash + "keys 1\n",
                                                 {"--recovery-dir", "state", "--recover=nothing.work"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.stderr_text.find("no copy of unsaved work named nothing.work"), std::string::npos)
      << none.stderr_text;
}

// A command whose work is half done when the program ends (a failed load waiting for its key, a
// load of an object, a drop, a maker) leaves the copy of the work as it stood before it.  (The
// minute's count in such a wait: RecoveryUnit.TheMinutesCopyInAHalfDoneCommandIsOfTheWorkBefore.)
TEST_F(RecoveryTest, ACopyIsOnlyEverOfWholeWork) {
  dir.Write("bad.3d", {5, 0, 1, 2});
  struct Wait {
    const char* what;
    std::string prepare;  // whole work, before the dump
    std::string script;
  };
  for (const Wait& w :
       {Wait{"a failed load", "fkey 1\nkeys mm+\nline bad.3d\nkeys \\e\n", "fkey 1\nkeys m+\n"},
        {"a failed drop", "", "drop bad.3d\n"},
        {"a failed object", "", "fkey 1\nkeys mmm+\nkeys x\nline none.3d\n"},
        {"the object's name", "", "fkey 1\nkeys mmm+\nkeys x\n"},
        {"the simple maker", "", "keys qmmmm+\n"}}) {
    const std::string work = "keys k\n" + w.prepare + "idle 1\ndump before.json\n";
    fs::remove_all(dir / "state");
    // The script ends in the command's wait: the program ends there.
    const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + work + w.script, kKeep);
    EXPECT_EQ(r.status, kScriptEndStatus) << w.what << r.stderr_text;
    ASSERT_EQ(Copies().size(), 1u) << w.what;
    const WorkCopy copy = Read(Copies()[0]);
    const json before = Load("before.json");
    EXPECT_EQ(copy.work.scene.PointCount, before["PointCount"]) << w.what;
    EXPECT_EQ(copy.work.scene.PointX[1], before["PointX"][0]) << w.what;
    EXPECT_EQ(copy.work.scene.MainFileName, before["MainFileName"]) << w.what;
    EXPECT_EQ(copy.work.scene.MoveStep, before["MoveStep"]) << w.what;
    EXPECT_EQ(copy.work.objects.ObjectCount, before["ObjectCount"]) << w.what;
  }
}

// Names from the copy reach the terminal escaped.
TEST_F(RecoveryTest, NamesReachTheTerminalEscaped) {
  const std::string name =
      "a\x1b]2;x\x07"
      "b.3d";
  dir.Write(name, test::PiceModel());
  std::vector<std::string> args = kKeep;
  args.push_back(name);
  const test::RunResult made = test::RunHeadless(dir, test::kPastSplash + "keys k\nkeys 1\n", args);
  ASSERT_EQ(made.dump["MainFileName"], name);
  ASSERT_EQ(Copies().size(), 1u);
  const test::RunResult r = test::RunHeadless(dir, test::kPastSplash + "keys x\n", kKeep);
  EXPECT_EQ(r.stderr_text.find('\x1b'), std::string::npos);
  EXPECT_NE(r.stderr_text.find("a\\e]2;x\\x07b.3d"), std::string::npos) << r.stderr_text;
}

}  // namespace
}  // namespace orb
