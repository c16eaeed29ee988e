// The title of the window: the main file's name, with a leading "*" while the
// model differs from what was last loaded or saved; the dump records it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/window_title.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

const std::string kSaveMain = "fkey 1\nkeys +\\e\n";
std::string SetName(const std::string& name) {
  return "fkey 1\nkeys mm+\nline " + name + "\nkeys \\e\n";
}
std::string LoadMain(const std::string& name) {
  return "fkey 1\nkeys mm+\nline " + name + "\nkeys i+\nkeys x\\e\n";
}

std::string Titled(const std::string& name, bool unsaved) {
  return (unsaved ? "*" : "") + name + " \u2014 ORBITALISCOPE 3D";
}

struct Step {
  const char* what;
  std::string script;  // run before the dump
  std::string title;   // in the dump after it
};

class WindowTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::ModelFile(test::CountingPoints(8)));
    dir.Write("other.3d", test::ModelFile(test::CountingPoints(5, 3)));
  }
  // Plays the steps in one session, a dump after each; checks each dump's title.
  void Check(const std::vector<Step>& steps, const std::vector<std::string>& args = {}) {
    std::string script = test::kPastSplash;
    for (size_t i = 0; i < steps.size(); ++i)
      script += steps[i].script + "dump step" + std::to_string(i) + ".json\n";
    const test::RunResult r = test::RunHeadless(dir, script, args);
    ASSERT_EQ(r.status, 3) << r.stderr_text;
    for (size_t i = 0; i < steps.size(); ++i) {
      std::ifstream in(dir / ("step" + std::to_string(i) + ".json"));
      ASSERT_TRUE(in) << steps[i].what;
      EXPECT_EQ(json::parse(in).value("Title", ""), steps[i].title) << steps[i].what;
    }
    EXPECT_EQ(r.dump.value("Title", ""), steps.back().title) << "the dump at the end";
  }
  test::ScratchDir dir;
};

TEST_F(WindowTitleTest, FollowsChangesSavesUndoAndNames) {
  Check({
      {"the start", "", Titled("pice.3d", false)},
      {"a key that moves the model", "keys k\n", Titled("pice.3d", true)},
      {"the save", kSaveMain, Titled("pice.3d", false)},
      {"the surface generator", "keys 3\n", Titled("pice.3d", true)},
      {"its undo: the model as saved", "undo\n", Titled("pice.3d", false)},
      {"its redo", "redo\n", Titled("pice.3d", true)},
      {"a new name keeps the unsaved work", SetName("new.3d"), Titled("new.3d", true)},
      {"a load of another file", LoadMain("other.3d"), Titled("other.3d", false)},
      {"a drop", "drop pice.3d\nidle 1\n", Titled("pice.3d", false)},
      {"a name that is not UTF-8", SetName("caf\\xe9.3d"), Titled("caf\\xE9.3d", false)},
  });
}

// A start without the model file shows its name, saved (past the two messages of the
// start-up loads); a load that fails keeps the work unsaved.
TEST_F(WindowTitleTest, FailedLoadAndMissingModel) {
  Check(
      {{"a missing model at the start", "keys xx\n", Titled("gone.3d", false)},
       {"a load", LoadMain("other.3d"), Titled("other.3d", false)},
       {"a key that changes the model", "keys 3\n", Titled("other.3d", true)},
       {"a failed load keeps the work, under the name typed", LoadMain("none.3d"), Titled("none.3d", true)}},
      {"gone.3d"});
}

// --recover puts a copy of unsaved work in place of the model: unsaved from the start.
TEST_F(WindowTitleTest, RecoveredWorkIsUnsaved) {
  const std::string state = (dir / "state").string();
  const test::RunResult left =
      test::RunHeadless(dir, test::kPastSplash + "keys 3\n", {"--recovery-dir", state});
  ASSERT_EQ(left.status, 3) << left.stderr_text;
  Check({{"the recovered work", "", Titled("pice.3d", true)}}, {"--recovery-dir", state, "--recover"});
}

TEST(WindowTitle, Text) {
  EXPECT_EQ(WindowTitle("pice.3d", false), "pice.3d \u2014 ORBITALISCOPE 3D");
  EXPECT_EQ(WindowTitle("pice.3d", true), "*pice.3d \u2014 ORBITALISCOPE 3D");
  EXPECT_EQ(WindowTitle("bad\xff\n.3d", false), "bad\\xFF\\n.3d \u2014 ORBITALISCOPE 3D");
}

}  // namespace
}  // namespace orb
