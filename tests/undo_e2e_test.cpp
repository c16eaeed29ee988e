// Undo and redo of the main loop's commands, driven through the real program headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/scene_store.h"
#include "machine/keys.h"
#include "objects_support.h"
#include "platform/script.h"
#include "services/mouse_interface.h"
#include "session/undo_history.h"
#include "shell/main_loop.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

// The work undo restores: the title follows the files, which an undo does not touch.
json Work(const json& d) {
  return test::WorkOf(d);
}

// The fields in which two dumps differ.
std::vector<std::string> Differ(const json& a, const json& b) {
  return test::DifferingFields(a, b);
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    test::TwoObjects().WriteTo(dir, "four.obj");
    dir.Write("eight.3d", test::ModelFile(test::CountingPoints(8)));
  }
  json Load(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  test::ScratchDir dir;
};

// One command of each kind: the dump after an undo is the dump before it, the dump
// after a redo the dump after it.
TEST_F(UndoTest, EveryKindOfCommandIsUndoneAndRedoneAsOneStep) {
  struct Case {
    const char* what;
    std::string before;  // commands that lead to the one undone
    std::string command;
  };
  const std::string objects = test::LoadObjectsScript("four.obj");
  const std::vector<Case> cases = {
      {"move key", "", "keys k\n"},
      {"turn key", "", "keys 0\n"},
      {"turn back", "keys 0\n", "keys 9\n"},
      {"axle", "", "keys 7\n"},
      {"axle typed", "", "keys 5\nline 10 20 30\n"},
      {"surface", "", "keys 3\n"},
      {"terrain", "", "keys 4\n"},
      {"switch off", "", "keys r\n"},
      {"colour", "", "keys c\nline 3\n"},
      {"load", "", "fkey 1\nkeys mm+\nline eight.3d\nkeys i+\\e\n"},
      {"load objects", "", objects},
      {"settings", "", "fkey 4\nkeys mmmm\\s\nline 40\nkeys \\ex\n"},
      {"select object", objects, test::SelectObjectScript("2")},
      {"object turn", objects + test::SelectObjectScript("2"), "fkey 5\nkeys mm+00\\e\\e\n"},
      {"object move", objects + test::SelectObjectScript("2"), "fkey 5\nkeys mmm+kk\\e\\e\n"},
      {"point editor", objects + test::SelectObjectScript("2"), test::EditorScript("kkm")},
      {"mouse drag", "",
       "mouse buttons 1\nmouse move 60 0\nidle 1\nmouse move 60 0\nidle 1\nmouse move 60 0\nidle 1\n"
       "mouse buttons 0\nidle 1\n"},
      {"mouse move", "", "mouse buttons 2\nmouse move 10 -4\nidle 1\nmouse buttons 0\nidle 1\n"},
      // Pressed after the pass's check for a key: the pass that sees the press turns already.
      {"mouse drag after an idle pass", "",
       "idle 1\nmouse buttons 1\nmouse move 60 60\nidle 1\nmouse move 60 0\nidle 1\nmouse buttons 0\nidle "
       "1\n"},
  };
  for (const Case& c : cases) {
    const json d = Run(c.before + "dump before.json\n" + c.command +
                       "dump after.json\nundo\ndump undone.json\n" + "redo\ndump redone.json\n");
    const json before = Work(Load("before.json")), after = Work(Load("after.json"));
    EXPECT_FALSE(Differ(before, after).empty()) << c.what << ": the command changed nothing";
    EXPECT_EQ(Differ(before, Work(Load("undone.json"))), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Differ(after, Work(d)), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(Load("undone.json")["beeps"], Load("after.json")["beeps"]) << c.what;
  }
}

TEST_F(UndoTest, StepsGoBackInOrderAndANewCommandDropsTheRedo) {
  const json d =
      Run("dump s0.json\nkeys k\ndump s1.json\nkeys 0\ndump s2.json\nkeys 4\ndump s3.json\n"
          "undo\nundo\ndump u1.json\nredo\ndump r2.json\nundo\nkeys a\ndump new.json\nredo\n");
  EXPECT_EQ(Work(Load("u1.json")), Work(Load("s1.json")));
  EXPECT_EQ(Work(Load("r2.json")), Work(Load("s2.json")));
  // The redo after "a" has nothing to redo: it beeps and the state stays.
  EXPECT_EQ(Work(d), Work(Load("new.json")));
  EXPECT_EQ(d["beeps"], Load("new.json")["beeps"].get<int>() + 1);
  EXPECT_NE(Work(d), Work(Load("s2.json")));
}

TEST_F(UndoTest, NothingToUndoBeepsAndChangesNothing) {
  const json d = Run("dump s0.json\nundo\nredo\n");
  EXPECT_EQ(Work(d), Work(Load("s0.json")));
  EXPECT_EQ(d["beeps"], Load("s0.json")["beeps"].get<int>() + 2);
  EXPECT_EQ(d["LastKey"], 25);  // Ctrl+Y
}

TEST_F(UndoTest, UndoNeverTouchesFiles) {
  // The moved model is saved, then the move undone: the file stays as saved.
  const json d = Run("dump s0.json\nkeys k\ndump moved.json\nfkey 1\nkeys +\\e\nundo\n");
  EXPECT_EQ(Work(d), Work(Load("s0.json")));
  const MainFileData saved = ParseMainFile(dir.Read("pice.3d"));
  ASSERT_FALSE(saved.points.empty());
  EXPECT_EQ(saved.points[0].x, Load("moved.json")["PointX"][0]);
  EXPECT_NE(saved.points[0].x, d["PointX"][0]);
}

TEST_F(UndoTest, CommandsThatChangeNothingAreNoSteps) {
  // "v" and "w" change no state: the undo takes back the move before them.
  const json d = Run("dump s0.json\nkeys k\nkeys v\nkeys w\nundo\n");
  EXPECT_EQ(Work(d), Work(Load("s0.json")));
}

// After a start, a generator, the mesh or an edit of the point table the corners of the
// last quad drawn are not yet those of the model: a command that only redraws is still
// no step, and the undo after it takes back the command before it.
TEST_F(UndoTest, ACommandThatOnlyRedrawsIsNoStep) {
  const std::vector<std::pair<const char*, std::string>> before = {
      {"start", ""},
      {"surface", "keys 3\n"},
      {"terrain", "keys 4\n"},
      {"mesh", "keys qmmmmmmmmmmm+\\e\n"},
      {"point table edit", "keys l\nkeys +\nline 5 6 7\nkeys \\e\n"},
  };
  const std::vector<std::pair<const char*, std::string>> redraws = {
      {"F1 closed", "fkey 1\nkeys \\e\n"},
      {"F2 closed", "fkey 2\nkeys \\e\n"},
      {"F5 closed", "fkey 5\nkeys \\e\n"},
      {"F4 unchanged", "fkey 4\nkeys \\ex\n"},
      {"right click", "mouse buttons 2\nidle 1\nmouse buttons 0\nidle 1\n"},
  };
  for (const auto& [what, command] : before) {
    for (const auto& [redraw, keys] : redraws) {
      const std::string c = std::string(what) + ", " + redraw;
      const json d = Run("dump s0.json\n" + command + "dump s1.json\n" + keys + "dump s2.json\nundo\n");
      const json s0 = Load("s0.json"), s1 = Load("s1.json"), s2 = Load("s2.json");
      ASSERT_EQ(Differ(Work(s1), Work(s2)), std::vector<std::string>{}) << c << ": it changed the work";
      EXPECT_EQ(Differ(Work(s0), Work(d)), std::vector<std::string>{}) << c;
      // Nothing to undo after the start alone: a beep.
      EXPECT_EQ(d["beeps"].get<int>() - s2["beeps"].get<int>(), command.empty() ? 1 : 0) << c;
    }
  }
}

// The picture after an undo or a redo is the one the main loop draws for the state it
// gives back: each pair reaches the same state, the first by commands ("k" and "j"
// redraw it in place), the second by undo or redo.
TEST_F(UndoTest, TheUndoPictureIsTheMainLoopsForThatState) {
  const std::string bar_off = "keys qmmmmmm+\nkeys mm+\\e\\e\n";  // the switches dialog
  const std::string maker = "fkey 2\nkeys +\nkeys kkkkmm+jii+\\s\nkeys \\e\nline y\nkeys \\e\n";
  const std::string mesh = "keys qmmmmmmmmmmm+\\e\n";
  const std::string refused = "keys c\nline 20\n";
  const std::string colour = "keys c\nline 3\n";
  const std::string redraw = "keys kj\n";
  struct Case {
    const char* what;
    std::string drawn;
    std::string undone;
  };
  const std::vector<Case> cases = {
      {"menu bar off, undo", bar_off + redraw, bar_off + colour + "undo\n"},
      {"menu bar off, redo", bar_off + colour + redraw, bar_off + colour + "undo\nredo\n"},
      {"after a maker session, undo", maker + redraw, maker + "keys k\nundo\n"},
      {"after a maker session, redo", maker + "keys k\n" + redraw, maker + "keys k\nundo\nredo\n"},
      {"a maker session undone, menu bar off", bar_off + redraw, bar_off + maker + "undo\n"},
      {"the mesh undone", redraw, mesh + "undo\n"},
      {"the mesh redone", mesh + redraw, mesh + "undo\nredo\n"},
      {"a refusal, undo", redraw, "keys k\n" + refused + "undo\n"},
      {"a refusal, redo", "keys k\n" + redraw, "keys k\n" + refused + "undo\nredo\n"},
      {"the command list's entry", redraw, "keys qmm\\e\nundo\n"},
  };
  for (const Case& c : cases) {
    const json drawn = Run(c.drawn);
    const std::vector<uint8_t> picture = test::ReadScreenshot(dir / "shot.png");
    const json undone = Run(c.undone);
    // "k" and "j" leave the model to be taken into polar form again: that is not drawn.
    json a = Work(drawn), b = Work(undone);
    a.erase("PointsMoved");
    b.erase("PointsMoved");
    EXPECT_EQ(Differ(a, b), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(undone["screen"], drawn["screen"]) << c.what;
    ASSERT_EQ(picture.size(), 640u * 480u) << c.what;
    EXPECT_GT(std::count_if(picture.begin(), picture.end(), [](uint8_t p) { return p != 0; }), 1000)
        << c.what;
    EXPECT_EQ(test::ReadScreenshot(dir / "shot.png"), picture) << c.what;
  }
  // The command list opens on the entry the undo gave back.
  EXPECT_EQ(Run("keys qmm\\e\nundo\n")["CommandListSelection"], 1);
}

TEST_F(UndoTest, TheUndoKeysReachOnlyTheMainLoop) {
  // In the colour prompt's line, the quit prompt and a menu, undo and redo are passed over.
  const json d =
      Run("keys k\ndump s1.json\nkeys c\nundo\nline 3\nkeys \\e\nredo\nkeys n\ndump q.json\nfkey "
          "1\nundo\nkeys \\e\n");
  EXPECT_EQ(d["DrawColor"], 3);
  EXPECT_EQ(Load("q.json")["LastKey"], 'n');
  EXPECT_EQ(d["PointX"], Load("s1.json")["PointX"]);
  // The main loop's undo then takes back the colour, then the move.
  const json u = Run("keys k\ndump s1.json\nkeys c\nline 3\nundo\ndump u1.json\nundo\n");
  EXPECT_EQ(Load("u1.json")["DrawColor"], 14);
  EXPECT_EQ(Load("u1.json")["PointX"], Load("s1.json")["PointX"]);
  EXPECT_NE(u["PointX"], Load("s1.json")["PointX"]);
}

TEST_F(UndoTest, TheScreenAfterAnUndoIsTheOneTheMainLoopDrawsForThatState) {
  // "k" then "j" draws the model where it started, as an undo of "k" does.
  Run("keys k\nkeys j\nscreenshot moved_back.png\n");
  Run("keys k\nundo\nscreenshot undone.png\n");
  const std::vector<uint8_t> back = test::ReadScreenshot(dir / "moved_back.png");
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(test::ReadScreenshot(dir / "undone.png"), back);
  // A turn and its undo after a second turn.
  Run("keys 0\nscreenshot turned.png\nkeys 0\nundo\nscreenshot turned_undone.png\n");
  EXPECT_EQ(test::ReadScreenshot(dir / "turned_undone.png"), test::ReadScreenshot(dir / "turned.png"));
}

TEST_F(UndoTest, ARecordedSessionWithUndosReplaysToTheSameState) {
  const std::string script = test::kPastSplash + "keys k0\nundo\nkeys 4\nundo\nundo\nredo\nkeys 7\n";
  const test::RunResult first = test::RunHeadless(dir, script, {"--record", "rec.txt"});
  ASSERT_EQ(first.status, kScriptEndStatus) << first.stderr_text;
  const Bytes rec = dir.Read("rec.txt");
  const std::string text(rec.begin(), rec.end());
  EXPECT_NE(text.find("\nundo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nredo\n"), std::string::npos) << text;
  const test::RunResult again = test::RunHeadless(dir, text);
  ASSERT_EQ(again.status, kScriptEndStatus) << again.stderr_text;
  EXPECT_EQ(again.dump, first.dump);
}

TEST(ScriptUndo, UndoAndRedoLinesAreTheirOwnKeys) {
  const ScriptParse p = ParseScript("undo\nredo\nkeys \\x1A\\x19\n");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.events.size(), 4u);
  EXPECT_EQ(p.events[0].a, kKeyUndo);
  EXPECT_EQ(p.events[1].a, kKeyRedo);
  EXPECT_EQ(p.events[2].a, 26);  // typed Ctrl+Z stays the character it is
  EXPECT_EQ(ParseScript("undo 2\n").error, "line 1: undo takes nothing after it");
}

class UndoMemoryTest : public test::HeadlessTest {
 protected:
  // Main-loop passes until the script ends.
  void Passes() {
    try {
      for (;;) MainLoopPass();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, kScriptEndStatus);
    }
  }
};

// The copy of the state is taken only for a pass that may change it.
TEST_F(UndoMemoryTest, APassWithoutAKeyADropOrAButtonTakesNoCopy) {
  test::SetModel(test::CountingPoints(40));
  Scene.MouseOn = true;
  MouseReset();
  Play("idle 50\nmouse move 30 30\nidle 5\n");
  Passes();
  EXPECT_EQ(History.before, nullptr);
  Play("idle 5\nmouse buttons 2\nidle 1\n");
  Passes();
  EXPECT_NE(History.before, nullptr);
  History = UndoHistory{};
  Play("keys w\n");
  Passes();
  EXPECT_NE(History.before, nullptr);
  EXPECT_TRUE(History.undo.empty());
}

// Moves across twice and up once, over and over: the steps share one array or the other
// with their neighbours, and the forgotten ones are reused.  Every state of the last
// 200 comes back.
TEST_F(UndoMemoryTest, TenThousandCommandsStayWithinTheBound) {
  constexpr int kCommands = 10000;
  test::SetModel(test::CountingPoints(40));
  Scene.MoveStep = 15;
  std::string keys;
  for (int k = 0; k < kCommands; ++k) keys += k % 3 == 2 ? 'i' : 'k';
  Play("keys " + keys + "\n");
  // The first point after each command, the start first.
  std::vector<std::pair<int16_t, int16_t>> states = {{Scene.PointX[1], Scene.PointY[1]}};
  size_t most = 0;
  try {
    for (;;) {
      MainLoopPass();
      states.emplace_back(Scene.PointX[1], Scene.PointY[1]);
      most = std::max(most, UndoHistoryBytes());
      ASSERT_LE(History.undo.size(), kUndoSteps);
    }
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, kScriptEndStatus);
  }
  ASSERT_EQ(states.size(), size_t{kCommands + 1});
  EXPECT_EQ(History.undo.size(), kUndoSteps);
  EXPECT_LE(most, UndoHistoryBound());
  EXPECT_LT(UndoHistoryBound(), size_t{16} << 20);
  EXPECT_EQ(states.back().first,
            static_cast<int16_t>(states.front().first + 15 * (kCommands - kCommands / 3)));
  EXPECT_NE(states.back().second, states.front().second);

  // All 200 steps come back in order, then an undo beeps.
  std::string undos;
  for (size_t i = 0; i <= kUndoSteps; ++i) undos += "undo\n";
  HeadlessPlatform& m = Play(undos);
  for (size_t i = 1; i <= kUndoSteps; ++i) {
    MainLoopPass();
    ASSERT_EQ(std::make_pair(Scene.PointX[1], Scene.PointY[1]), states[kCommands - i]) << "undo " << i;
  }
  try {
    for (;;) MainLoopPass();
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(std::make_pair(Scene.PointX[1], Scene.PointY[1]), states[kCommands - kUndoSteps]);
  EXPECT_EQ(m.ToneCount(), 1);
  EXPECT_EQ(History.redo.size(), kUndoSteps);
  EXPECT_LE(UndoHistoryBytes(), UndoHistoryBound());
}

}  // namespace
}  // namespace orb
