// The keys screen (F10) and the table it shares with the README and the manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support.h"
#include "ui/keys_table.h"

namespace orb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text between two marker lines, the markers left out; npos-safe.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t a = text.find(open + "\n");
  const size_t b = text.find(close + "\n");
  if (a == std::string::npos || b == std::string::npos || b < a) return "(no markers " + open + ")";
  return text.substr(a + open.size() + 1, b - a - open.size() - 1);
}

json Load(const test::ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir / name);
  return json::parse(in);
}

TEST(KeysTable, TheReadmeAndTheManualPageHoldTheTableAsTheProgramPrintsIt) {
  test::ScratchDir dir;
  struct Case {
    const char* format;
    const char* file;
    const char* open;
    const char* close;
  };
  for (const Case& c : {Case{"markdown", "README.md", "<!-- keys -->", "<!-- /keys -->"},
                        Case{"man", "packaging/orbitaliscope.1", ".\\\" keys", ".\\\" /keys"}}) {
    ASSERT_EQ(test::RunProgramIn(dir, std::string("--keys=") + c.format), 0) << c.format;
    const std::string printed = ReadText(dir / "run.out");
    EXPECT_EQ(printed, c.format == std::string("man") ? KeysManPage() : KeysMarkdown());
    EXPECT_EQ(Between(ReadText(fs::path(ORB_SOURCE_DIR) / c.file), c.open, c.close), printed)
        << c.file << " is not the table: regenerate it with orbitaliscope --keys=" << c.format;
  }
  EXPECT_EQ(test::RunProgramIn(dir, "--keys=html"), 2);
}

// Every entry of the table on the screen, its keys and its text on one row.
TEST(KeysTable, TheScreenShowsEveryEntryWhole) {
  const std::vector<std::string> rows = KeysScreenRows();
  ASSERT_EQ(rows.size(), 25u);
  for (const std::string& row : rows) EXPECT_LE(row.size(), 80u) << row;
  for (const KeyEntry& e : KeyTable()) {
    bool shown = false;
    for (const std::string& row : rows) {
      const size_t at = row.find(std::string(e.keys) + " ");
      shown = shown || (at != std::string::npos &&
                        row.find(e.what, at + std::string_view(e.keys).size()) != std::string::npos);
    }
    EXPECT_TRUE(shown) << e.keys << ": " << e.what;
  }
  for (KeyGroup g :
       {KeyGroup::MainLoop, KeyGroup::Menus, KeyGroup::FunctionKeys, KeyGroup::Window, KeyGroup::Mouse}) {
    bool shown = false;
    for (const std::string& row : rows) shown = shown || row.find(KeyGroupName(g)) != std::string::npos;
    EXPECT_TRUE(shown) << KeyGroupName(g);
  }
}

// F10 shows the screen; whatever key closes it goes no further, and the screen and the
// work are as they were: only the last key read differs.
TEST(KeysScreen, AnyKeyGoesBackToTheScreenAndTheWorkAsTheyWere) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  for (const char* closing : {"keys x", "keys 1", "fkey 1", "keys l", "keys \\e", "keys q"}) {
    SCOPED_TRACE(closing);
    const json end = test::RunFromMainLoop(
        dir, std::string("keys k\ndump before.json\nscreenshot before.png\nfkey 10\ndump shown.json\n") +
                 closing + "\ndump after.json\nscreenshot after.png\n");
    const json before = Load(dir, "before.json");
    const json shown = Load(dir, "shown.json");
    const json after = Load(dir, "after.json");
    EXPECT_EQ(shown["screen"]["mode"], "text80");
    ASSERT_EQ(shown["screen"]["text"].size(), 25u);
    for (size_t r = 0; r < 25; ++r) EXPECT_EQ(shown["screen"]["text"][r], KeysScreenRows()[r]) << r;
    EXPECT_EQ(test::DifferingFields(before, after), std::vector<std::string>{"LastKey"});
    EXPECT_EQ(after["LastKey"], 68);  // F10's scan code, not the closing key
    EXPECT_EQ(test::ReadScreenshot(dir / "after.png"), test::ReadScreenshot(dir / "before.png"));
    EXPECT_FALSE(test::ReadScreenshot(dir / "after.png").empty());
    EXPECT_EQ(end["screen"]["mode"], "graphics");
  }
}

// The screen is no step of its own: an undo after it undoes the command before it.
TEST(KeysScreen, IsNoUndoStep) {
  test::ScratchDir dir;
  dir.Write("pice.3d", test::PiceModel());
  const json start = test::RunFromMainLoop(dir, "");
  const json end = test::RunFromMainLoop(dir, "keys k\nfkey 10\nkeys x\nundo\n");
  EXPECT_EQ(test::DifferingFields(test::WorkOf(start), test::WorkOf(end)), std::vector<std::string>{});
}

}  // namespace
}  // namespace orb
