// The paths dialog and its prompt, reached through the command list, in the real program.
#include <gtest/gtest.h>

#include <fstream>

#include "machine/graphics.h"
#include "screen_shots.h"
#include "support.h"

namespace orb {
namespace {

using nlohmann::json;

// The q opens the command list, the ten m's bring its selection to 11 and the + opens that entry.
// The last test reads the same 11 back from CommandListSelection, so a change in the order of the
// command list must be followed here.
const std::string kOpen = "keys qmmmmmmmmmm+\n";  // entry 11 of the command list
const std::string kPrompt = kOpen + "keys +\n";   // and its one entry
const std::string kClose = "keys \\e\\e\n";       // the paths list, the command list

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("pice.3d", test::PiceModel()); }
  json Run(const std::string& script) { return test::RunFromMainLoop(dir, script); }
  // Reads a state file that a "dump" line of the script wrote into dir, so Run must come first
  // with a script that names it. A file that was not written makes json::parse throw, and the test
  // fails there.
  json Dumped(const std::string& name) {
    std::ifstream in(dir / name);
    return json::parse(in);
  }
  test::ScratchDir dir;
};

TEST_F(PathsTest, TheAnswersSetTheDataDirectoryOnlyOnYes) {
  struct Case {
    std::string answers;  // script lines after the prompt opened
    std::string drive;
    std::string path;
  };
  // 300 characters against the 255 that are kept: the case below expects the rest of the reply to
  // be cut off, not the reply refused.
  const std::string long_path(300, 'p');
  // A backslash is escaped once for C++ and once for the script, so four in the source are one in
  // the typed path. Only y stores the answers; Y and q are passed over, n starts again at the
  // drive letter, and c leaves drive and path as they were, even after an earlier n. An empty path
  // is stored as it is.
  const std::vector<Case> cases = {
      {"keys d\nline \\\\data\\\\\nkeys y\n", "d", "\\data\\"},
      {"keys d\nline \\\\data\\\\\nkeys c\n", "c", ":\\tp\\3dobjs\\"},
      {"keys d\nline \\\\x\\\\\nkeys Yqy\n", "d", "\\x\\"},
      {"keys d\nline \\\\x\\\\\nkeys n\nkeys e\nline :\\\\e\\\\\nkeys y\n", "e", ":\\e\\"},
      {"keys d\nline \\\\x\\\\\nkeys n\nkeys e\nline \\\\e\\\\\nkeys c\n", "c", ":\\tp\\3dobjs\\"},
      {"keys d\nline\nkeys y\n", "d", ""},
      {"keys 7\nline " + long_path + "\nkeys y\n", "7", long_path.substr(0, 255)},
  };
  for (const Case& c : cases) {
    // back.json is dumped before the closing Escapes, so it shows the screen that the prompt
    // itself returned to.
    json d = Run(kPrompt + c.answers + "dump back.json\n" + kClose);
    EXPECT_EQ(d["DataDirDrive"], c.drive) << c.answers;
    EXPECT_EQ(d["DataDirPath"], c.path) << c.answers;
    EXPECT_EQ(Dumped("back.json")["screen"]["mode"], "graphics") << c.answers;
  }
}

TEST_F(PathsTest, ThePromptShowsItsQuestionsAndRepeatsTheConfirmation) {
  // Y and x are no answers, and each brings the confirmation up once more: three rows of it in
  // asked.json, with row 7 still empty. After again.json the prompt is answered to its end, so
  // that the Escapes of kClose reach the two lists.
  Run(kPrompt +
      "keys d\nline \\\\data\\\\\nkeys Yx\ndump asked.json\nkeys n\ndump again.json\nkeys d\nline\nkeys y\n" +
      kClose);
  const std::vector<std::string> asked =
      Dumped("asked.json")["screen"]["text"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 8),
            (std::vector<std::string>{"enter drive letter (a/b/c..)",
                                      "enter path to this directory (examp. :\\tp\\bin\\3dobjs\\)",
                                      "\\data\\", "d\\data\\", " Are you shure ? y/n/Cancel",
                                      " Are you shure ? y/n/Cancel", " Are you shure ? y/n/Cancel", ""}));
  const std::vector<std::string> again =
      Dumped("again.json")["screen"]["text"].get<std::vector<std::string>>();
  EXPECT_EQ(again[0], "enter drive letter (a/b/c..)");
  EXPECT_EQ(again[1], "");  // the screen was cleared and the drive letter is asked again
}

TEST_F(PathsTest, TheListBeepsAfterEachUseAndStaysOpenUntilEscape) {
  // The i takes the selection off the one entry. In "+m+" the first + therefore finds nothing to
  // open, m selects the entry again and the second + opens the prompt, which c then cancels.
  json d =
      Run(kOpen +
          "dump before.json\nscreenshot list.png\nkeys i\nscreenshot off.png\nkeys +m+\nkeys d\nline\nkeys "
          "c\ndump after.json\n" +
          kClose);
  for (const auto& [shot, colour] : {std::pair{"list.png", 9}, std::pair{"off.png", 14}}) {
    // The expected screen holds nothing but the entry's text, in colour 9 while selected and 14
    // while not. All 640 x 480 pixels are compared, so a stray mark anywhere fails too.
    Graphics g;
    g.InitGraph();
    g.SetColor(colour);
    g.OutTextXY(20, 25, "select paths");
    const test::Shot s = test::ReadShot(dir / shot);
    int differing = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) differing += s.At(x, y) != g.At(x, y);
    EXPECT_EQ(differing, 0) << shot;
  }
  // "+" with no entry selected only beeps; the prompt's use ends with a beep too.
  EXPECT_EQ(Dumped("after.json")["beeps"].get<int>() - Dumped("before.json")["beeps"].get<int>(), 2);
  EXPECT_EQ(Dumped("after.json")["screen"]["mode"], "graphics");
  EXPECT_EQ(d["CommandListSelection"], 11);
  EXPECT_EQ(d["DataDirDrive"], "c");
}

}  // namespace
}  // namespace orb
