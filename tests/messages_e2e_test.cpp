// Messages that show a way on: an import out of time offers a longer one, a failed
// start-up model is said once, and long paths break between folders on every screen.
#include <gtest/gtest.h>

#include <fstream>

#include "machine/colours.h"
#include "model/file_io.h"
#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json Read(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

std::vector<std::string> TextRows(const json& dump) {
  std::vector<std::string> rows;
  for (const json& row : dump["screen"]["text"])
    if (!row.get<std::string>().empty()) rows.push_back(row);
  return rows;
}

// The rows are `text` broken only at its blanks and after its slashes.
bool WholeWords(const std::vector<std::string>& rows, const std::string& text) {
  std::string rest = text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rest.compare(0, rows[i].size(), rows[i]) != 0) return false;
    rest.erase(0, rows[i].size());
    if (i + 1 == rows.size()) break;
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    else if (rows[i].back() != '/')
      return false;
  }
  return rest.empty();
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    fs::copy_file(fs::path(ORB_SOURCE_DIR) / "tests/fixtures/damaged/broken_element.ply", dir / "hang.ply");
  }
  test::ScratchDir dir;
};

// An import out of its time limit asks, in a box at the foot of the screen, whether to
// try once more with three times the limit: t does (and a second time out is said as
// any failure), any other key leaves it, as Esc does.
TEST_F(MessagesTest, AnImportOutOfTimeOffersALongerOne) {
  struct Case {
    const char* door;
    std::string script;  // reaches the question, then its answer: %s
    bool on_command_line;
    const char* answer;
    const char* said;  // on the screen afterwards, "" when the screen is as before the import
  };
  const std::string drop =
      test::kPastSplash + "idle 1\ndump before.json\ndrop hang.ply\nidle 1\nscreenshot q.png\nkeys %s\n";
  const std::string start = "line\nscreenshot q.png\nkeys %s\n";
  const std::vector<Case> cases = {
      {"command line", start, true, "t", "the importer did not finish within 3 s"},
      {"command line", start, true, "x", "the importer did not finish within 1 s"},
      {"drop", drop, false, "t", "the importer did not finish within 3 s"},
      {"drop", drop, false, "n", ""},
  };
  const std::string question =
      "hang.ply did not open within 1 s: t tries again with 3 s, any other key leaves it";
  for (const Case& c : cases) {
    const std::string what = std::string(c.door) + " " + c.answer;
    std::string script = c.script;
    script.replace(script.find("%s"), 2, c.answer);
    script += "idle 1\ndump after.json\nkeys x\n";
    std::vector<std::string> args = {"--time-limit", "1"};
    if (c.on_command_line) args.emplace_back("hang.ply");
    const test::RunResult r = test::RunHeadless(dir, script, args);
    ASSERT_EQ(r.status, 3) << what << r.stderr_text;
    const std::vector<uint8_t> picture = test::ReadScreenshot(dir / "q.png");
    const std::vector<std::string> rows = FitLines({question}, 79);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(test::ShowsDrawnLines(picture, {0, 0, 639, 479}, 4, 460, 10, rows, kWhite)) << what;
    EXPECT_GT(std::count(picture.end() - 640 * 5, picture.end(), kBlue), 640 * 3) << what;
    const json after = Read(dir / "after.json");
    if (*c.said != '\0') {
      ASSERT_EQ(after["screen"]["mode"], "text40") << what;
      std::string shown;
      for (const std::string& row : TextRows(after)) shown += row + " ";
      EXPECT_NE(shown.find(c.said), std::string::npos) << what << shown;
      // On the terminal too, with the option that gives more time.
      EXPECT_NE(
          r.stderr_text.find(std::string(c.said) + " on hang.ply: the file is damaged, or needs a longer "
                                                   "--time-limit"),
          std::string::npos)
          << what << r.stderr_text;
    } else {
      EXPECT_EQ(after, Read(dir / "before.json")) << what;
      EXPECT_EQ(r.stderr_text, "") << what;
    }
  }
}

// A damaged model named on the command line: its error screen once, then the main loop.
TEST_F(MessagesTest, AFailedStartupModelIsShownOnce) {
  dir.WriteText("damaged.obj", "v 1 2 3\nf 1 2 9\n");
  dir.Write("damaged.3d", Bytes{9, 0, 1, 0});
  for (const char* model : {"damaged.obj", "damaged.3d"}) {
    const test::RunResult r =
        test::RunHeadless(dir, "line\ndump first.json\nkeys x\ndump after.json\nkeys k\n", {model});
    ASSERT_EQ(r.status, 3) << model << r.stderr_text;
    const json first = Read(dir / "first.json");
    ASSERT_EQ(first["screen"]["mode"], "text40") << model;
    EXPECT_EQ(TextRows(first).front(), std::string("cannot load ") + model);
    EXPECT_EQ(Read(dir / "after.json")["screen"]["mode"], "graphics") << model;
    EXPECT_EQ(r.dump["LastKey"], 'k') << model;
  }
}

// A long path breaks between its folders, and a message between its words, on the
// text screen of a failed load and on the graphics screen of a save's question.
TEST_F(MessagesTest, LongPathsBreakBetweenFoldersOnEveryScreen) {
  const fs::path deep = dir / "models of the week" / "invalid_and_misnamed" / "kept here for now";
  fs::create_directories(deep);
  const std::string path = (deep / "malformed.3d").string();
  std::ofstream(path) << "not a model\n";
  ASSERT_GT(path.size(), 80u);

  // The failed load: text40, under its first row.
  const test::RunResult load = test::RunHeadless(dir, "line\ndump why.json\nkeys x\n", {path});
  ASSERT_EQ(load.status, 3) << load.stderr_text;
  const std::vector<std::string> rows = TextRows(Read(dir / "why.json"));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows.back(), "press a key");
  const std::string head = "cannot load " + path;
  const std::vector<std::string> head_rows = FitLines({head}, 40);
  ASSERT_GE(head_rows.size(), 3u);
  EXPECT_TRUE(WholeWords(head_rows, head));
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(head_rows.size())),
            head_rows);
  for (const std::string& row : rows) EXPECT_LE(row.size(), 40u) << row;

  // The save over it asks in the lines of the save, on the graphics screen (80 columns).
  const test::RunResult save =
      test::RunHeadless(dir, "line\nkeys x\nfkey 1\nkeys +\nscreenshot ask.png\nkeys n\\e\n", {path});
  ASSERT_EQ(save.status, 3) << save.stderr_text;
  const std::string question = path + " is not a model of this program: replace it? (y/n)";
  const std::vector<std::string> asked = FitLines({question}, 80);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_TRUE(WholeWords(asked, question));
  const std::vector<uint8_t> picture = test::ReadScreenshot(dir / "ask.png");
  std::vector<int> at;
  for (const std::string& row : asked) {
    const std::vector<int> shown = test::TextRowsShowing(picture, row, kLightBlue);
    ASSERT_FALSE(shown.empty()) << row;
    at.push_back(shown.back());
  }
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i], at[i - 1] + 1) << asked[i];
}

}  // namespace
}  // namespace orb
