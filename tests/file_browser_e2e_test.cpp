// Ctrl+O, the file browser, through the real program headless: what a folder lists
// and in which order, the keys that move in it, opening a file, Esc, the files
// opened last after a restart, and a folder that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/folder_listing.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "session/recent_files.h"
#include "session/recovery.h"
#include "shell/program_state.h"
#include "support.h"
#include "ui/file_browser.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kOpen = "keys \\x0f\n";
// From the scratch folder into models/, by its letter.
const std::string kIntoModels = kOpen + "keys M\\n\n";
const std::vector<std::string> kKeep = {"--recovery-dir", "state"};
constexpr size_t kNameWidth = 48;
// A name of 94 characters, cut on its row.
const std::string kLongName = "l" + std::string(88, 'o') + "ng.obj";

json Load(const test::ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir / name);
  return json::parse(in);
}

struct Listed {
  std::string title;
  std::vector<std::string> names;  // the name column of each row
  int selected = -1;               // the row marked with ">"
  std::string notice;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Listed Listing(const json& dump) {
  Listed l;
  const json& text = dump["screen"]["text"];
  EXPECT_EQ(dump["screen"]["mode"], "text80");
  if (text.size() < 25) return l;
  l.title = text[0].get<std::string>();
  for (int r = 2; r < 2 + kBrowserRows; ++r) {
    const std::string row = text[static_cast<size_t>(r)].get<std::string>();
    EXPECT_LE(row.size(), 79u) << row;
    if (row.empty()) break;
    if (row.rfind("> ", 0) == 0) l.selected = static_cast<int>(l.names.size());
    l.names.push_back(Trimmed(row.substr(2, kNameWidth)));
  }
  l.notice = text[22].get<std::string>();
  return l;
}

// The rows of a listing that name the file, by the end of the path they show.
std::vector<std::string> Ends(const std::vector<std::string>& names, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n && i < names.size(); ++i) out.push_back(fs::path(names[i]).filename().string());
  return out;
}

std::vector<std::string> RecentList(const test::ScratchDir& dir) {
  const Bytes b = dir.Read("state/recent-files");
  const std::string text(b.begin(), b.end());
  std::vector<std::string> out;
  size_t at = text.find('\n');
  if (at == std::string::npos) return out;
  for (++at; at < text.size();) {
    const size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class FileBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("pice.3d", test::PiceModel());
    fs::create_directories(dir / "models/sub");
    fs::create_directories(dir / "models/zeta");
    // The program's own models by their content, whatever their names end in.
    dir.Write("models/Apple.model", test::ModelFile(test::CountingPoints(2)));
    dir.Write("models/b_own.3d", test::ModelFile(test::CountingPoints(8)));
    dir.Write("models/esc\x1b[31m.3d", test::ModelFile(test::CountingPoints(4)));
    dir.Write("models/sub/inner.3d", test::ModelFile(test::CountingPoints(5)));
    // Other programs' models by their endings.
    fs::copy_file(test::AssimpModel("OBJ/spider.obj"), dir / "models/spider.obj");
    dir.WriteText("models/cube.STL", "solid cube\nendsolid cube\n");
    dir.WriteText("models/" + kLongName, "v 1 2 3\n");
    // Not listed: neither kind, a .3d that is no main file, a hidden one.
    dir.WriteText("models/notes.txt", "not a model\n");
    dir.Write("models/fake.3d", {5, 0, 1, 2});
    dir.Write("models/.hidden.3d", test::ModelFile(test::CountingPoints(4)));
  }
  std::string Abs(const std::string& name) const { return (dir / name).string(); }
  test::ScratchDir dir;
};

TEST_F(FileBrowserTest, ListsTheSubfoldersThenTheFilesThatOpenByName) {
  test::RunFromMainLoop(dir, kIntoModels + "dump list.json\n");
  const Listed l = Listing(Load(dir, "list.json"));
  EXPECT_EQ(l.title, "Open a file: " + Abs("models"));
  const std::vector<std::string> expected = {
      "..",        "sub/",     "zeta/",         "Apple.model",
      "b_own.3d",  "cube.STL", "esc\\e[31m.3d", kLongName.substr(0, kNameWidth - 3) + "...",
      "spider.obj"};
  EXPECT_EQ(l.names, expected);
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(l.notice, "");
  // Size and date beside each file: Apple.model holds 2 points.
  const std::string apple = Load(dir, "list.json")["screen"]["text"][5].get<std::string>();
  EXPECT_NE(apple.find("  14 B  "), std::string::npos) << apple;
  EXPECT_NE(apple.find(" 20"), std::string::npos) << apple;  // the year of its date
}

TEST_F(FileBrowserTest, ALetterFoldersAndUpMove) {
  test::RunFromMainLoop(dir, kIntoModels +
                                 "keys s\ndump s1.json\nkeys s\ndump s2.json\nkeys S\ndump s3.json\n"
                                 "keys \\n\ndump sub.json\nkeys \\b\ndump back.json\n"
                                 "keys \\x00P\ndump down.json\nkeys \\x00H\ndump up.json\n"
                                 "keys \\n\\n\ndump dotdot.json\n");
  const struct {
    const char* dump;
    const char* title_end;
    std::string selected;
  } cases[] = {
      {"s1.json", "/models", "sub/"},        // the first name after the selection with s
      {"s2.json", "/models", "spider.obj"},  // the next
      {"s3.json", "/models", "sub/"},        // round again, in either case
      {"sub.json", "/models/sub", ".."},     // Enter goes into the folder
      {"back.json", "/models", "sub/"},      // Backspace up, on the folder it came from
      {"down.json", "/models", "zeta/"},     // the arrows
      {"up.json", "/models", "sub/"},       {"dotdot.json", "/models", "sub/"},  // into sub and out by ..
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    const Listed l = Listing(Load(dir, c.dump));
    EXPECT_TRUE(l.title.ends_with(c.title_end)) << l.title;
    ASSERT_GE(l.selected, 0);
    EXPECT_EQ(l.names[static_cast<size_t>(l.selected)], c.selected);
  }
  EXPECT_EQ(Listing(Load(dir, "sub.json")).names, (std::vector<std::string>{"..", "inner.3d"}));
}

// Enter on a model of another program: the work is what the command line makes of the same
// file, but for the polar form, which the demonstration computes for the model it turns.
TEST_F(FileBrowserTest, EnterOpensAModelOfAnotherProgramAsTheCommandLineDoes) {
  const std::string spider = Abs("models/spider.obj");
  test::RunFromMainLoop(dir, kIntoModels + "keys ss\ndump chosen.json\nkeys \\n\ndump opened.json\n");
  const Listed chosen = Listing(Load(dir, "chosen.json"));
  ASSERT_EQ(chosen.names[static_cast<size_t>(chosen.selected)], "spider.obj");
  const json browsed = Load(dir, "opened.json");
  test::RunFromMainLoop(dir, "dump named.json\n", {spider});
  const json named = Load(dir, "named.json");
  EXPECT_EQ(browsed["screen"]["mode"], "graphics");
  EXPECT_GT(browsed["PointCount"].get<int>(), 100);
  json work = test::WorkOf(browsed, true);
  for (const char* polar : {"PointRadius", "PointAngle"}) work.erase(polar);
  EXPECT_EQ(test::DifferingFields(work, test::WorkOf(named, true)), std::vector<std::string>{});
}

// Esc after moving about and into a folder: the screen as it was, the work as it was,
// and no undo step (the undo after it takes back the command before).
TEST_F(FileBrowserTest, EscChangesNothing) {
  test::RunFromMainLoop(dir, "dump start.json\nkeys k\ndump before.json\nscreenshot before.png\n" +
                                 kIntoModels +
                                 "keys ssm\\b\\e\ndump after.json\nscreenshot after.png\nundo\n"
                                 "dump undone.json\n");
  const json before = Load(dir, "before.json");
  const json after = Load(dir, "after.json");
  EXPECT_EQ(after["screen"], before["screen"]);
  EXPECT_EQ(test::DifferingFields(test::WorkOf(after, true), test::WorkOf(before, true)),
            std::vector<std::string>{});
  const std::vector<uint8_t> shot = test::ReadScreenshot(dir / "before.png");
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(test::ReadScreenshot(dir / "after.png"), shot);
  EXPECT_EQ(test::WorkOf(Load(dir, "undone.json")), test::WorkOf(Load(dir, "start.json")));
  EXPECT_NE(test::WorkOf(before), test::WorkOf(Load(dir, "start.json")));  // k changed the work
}

// Over unsaved work the browser asks as a drop does: n keeps the work, y opens the file.
TEST_F(FileBrowserTest, OverUnsavedWorkItAsksAsADropDoes) {
  const std::string apple = kIntoModels + "keys A\\n\n";
  test::RunFromMainLoop(dir, "keys k\ndump before.json\n" + apple +
                                 "dump asked.json\nkeys n\ndump kept.json\n" + apple +
                                 "keys y\ndump opened.json\n");
  const json before = Load(dir, "before.json");
  EXPECT_EQ(Load(dir, "asked.json")["screen"]["mode"], "graphics");
  EXPECT_EQ(test::WorkOf(Load(dir, "kept.json")), test::WorkOf(before));
  const json opened = Load(dir, "opened.json");
  EXPECT_EQ(opened["PointCount"], 3);  // Apple.model's 2 points
}

// The files opened by each door are listed first in the next program, the last one first;
// a file gone since is left out, and a damaged list counts as none.
TEST_F(FileBrowserTest, TheFilesOpenedLastAreListedFirstAfterARestart) {
  std::vector<std::string> args = kKeep;
  args.push_back("models/b_own.3d");                                                      // the command line
  const std::string doors = kIntoModels + "keys A\\n\n" +                                 // the browser
                            "fkey 1\nkeys mm+\nline models/sub/inner.3d\nkeys i+\\e\n" +  // Load main file
                            "drop " + Abs("pice.3d") + "\n" +                             // a drop
                            "keys 1\n";
  test::RunResult r = test::RunHeadless(dir, test::kPastSplash + doors, args);
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  EXPECT_EQ(RecentList(dir), (std::vector<std::string>{Abs("pice.3d"), Abs("models/sub/inner.3d"),
                                                       Abs("models/Apple.model"), Abs("models/b_own.3d")}));

  fs::remove(dir / "models/Apple.model");
  test::RunFromMainLoop(dir, kOpen + "dump recent.json\n", kKeep);
  Listed l = Listing(Load(dir, "recent.json"));
  EXPECT_EQ(Ends(l.names, 4), (std::vector<std::string>{"pice.3d", "inner.3d", "b_own.3d", ".."}));
  EXPECT_TRUE(l.names[1].ends_with("/models/sub/inner.3d")) << l.names[1];

  // Enter on a recent file opens it.
  test::RunFromMainLoop(dir, kOpen + "keys m\\n\ndump opened.json\n", kKeep);
  EXPECT_EQ(Load(dir, "opened.json")["PointCount"], 6);
  // First now, and the file gone is no longer kept.
  EXPECT_EQ(RecentList(dir),
            (std::vector<std::string>{Abs("models/sub/inner.3d"), Abs("pice.3d"), Abs("models/b_own.3d")}));

  dir.WriteText("state/recent-files", "orbitaliscope recent files\nnot a path");
  test::RunFromMainLoop(dir, kOpen + "dump damaged.json\n", kKeep);
  l = Listing(Load(dir, "damaged.json"));
  ASSERT_FALSE(l.names.empty());
  EXPECT_EQ(l.names[0], "..");
}

// A folder that cannot be read says so, and the browser goes on from where it was.
TEST_F(FileBrowserTest, AFolderThatCannotBeReadSaysSoAndTheBrowserGoesOn) {
  fs::create_directories(dir / "models/locked");
  fs::permissions(dir / "models/locked", fs::perms::none, fs::perm_options::replace);
  dir.WriteText("session.txt",
                test::kPastSplash + kIntoModels + "keys l\\n\ndump locked.json\nkeys s\\n\ndump sub.json\n");
  // Root reads every folder: the program runs without that power then.
  const std::string as_user =
      ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
  const int raw = std::system(("cd " + test::ShellQuoted(dir.path().string()) + " && " + as_user +
                               test::ShellQuoted(ORB_EXE) +
                               " --headless --script session.txt </dev/null >stdout.txt 2>stderr.txt")
                                  .c_str());
  fs::permissions(dir / "models/locked", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
  const Listed locked = Listing(Load(dir, "locked.json"));
  EXPECT_TRUE(locked.title.ends_with("/models")) << locked.title;
  EXPECT_EQ(locked.notice, "cannot read " + Abs("models/locked") + ": Permission denied");
  ASSERT_GE(locked.selected, 0);
  EXPECT_EQ(locked.names[static_cast<size_t>(locked.selected)], "locked/");
  const Listed sub = Listing(Load(dir, "sub.json"));
  EXPECT_TRUE(sub.title.ends_with("/models/sub")) << sub.title;
  EXPECT_EQ(sub.notice, "");
}

// The list of files opened last: each once, the last first, ten at most.
class RecentFilesTest : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Recovery.Folder = dir.path().string();
    Recovery.FolderFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  void TearDown() override {
    ::close(Recovery.FolderFd);
    HeadlessTest::TearDown();
  }
  test::ScratchDir dir;
};

TEST_F(RecentFilesTest, EachFileOnceTheLastFirstTenAtMost) {
  for (int i = 1; i <= 12; ++i) {
    dir.WriteText("m" + std::to_string(i), "x");
    EXPECT_EQ(NoteOpenedFile((dir / ("m" + std::to_string(i))).string()), "");
  }
  ASSERT_EQ(NoteOpenedFile((dir / "m5").string()), "");
  std::vector<std::string> expected = {(dir / "m5").string()};
  for (int i = 12; i >= 3; --i)
    if (i != 5) expected.push_back((dir / ("m" + std::to_string(i))).string());
  EXPECT_EQ(ReadRecentFiles(), expected);
}

TEST_F(RecentFilesTest, ADamagedListCountsAsNone) {
  dir.WriteText("m", "x");
  const std::string m = (dir / "m").string();
  const std::string header = "orbitaliscope recent files\n";
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"whole", header + m + std::string(1, '\0')},
      {"another first line", "recent files\n" + m + std::string(1, '\0')},
      {"a path not ended", header + m},
      {"a relative path", header + fs::relative(m).string() + std::string(1, '\0')},
      {"an empty path", header + std::string(1, '\0')},
      {"eleven paths", header +
                           [&] {
                             std::string s;
                             for (int i = 0; i < 11; ++i) s += m + std::string(1, '\0');
                             return s;
                           }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    dir.WriteText("recent-files", c.text);
    EXPECT_EQ(ReadRecentFiles().size(), std::string(c.why) == "whole" ? 1u : 0u);
  }
}

// The listing's look at a file, its size and its count, answers as the whole read does.
TEST(FolderListingTest, TheCountAndTheSizeTellAMainFileAsTheWholeReadDoes) {
  const auto bytes = [](int count, size_t size) {
    Bytes b;
    Put16(b, count);
    b.resize(size, 7);
    return b;
  };
  const struct {
    const char* what;
    Bytes b;
  } cases[] = {
      {"no count", {}},
      {"half a count", {0}},
      {"no points", bytes(0, 2)},
      {"one point", bytes(1, 8)},
      {"a byte more", bytes(1, 9)},
      {"a point less", bytes(2, 8)},
      {"a negative count", bytes(-1, 8)},
      {"the largest", bytes(32767, kLargestMainFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool head = MainFileSizeFits(c.b.size()) && MainFileHeadFits(c.b.size(), Get16(c.b, 0));
    EXPECT_EQ(head, ReadsAsMainFile(c.b));
  }
}

TEST(FolderListingTest, AFolderOfMoreEntriesThanItLooksAtIsListedInPart) {
  test::ScratchDir dir;
  for (size_t i = 0; i <= kMostFolderEntries; ++i) dir.WriteText("m" + std::to_string(i) + ".obj", "");
  const FolderListing listing = ListFolder(dir.path().string());
  EXPECT_TRUE(listing.partial);
  EXPECT_EQ(listing.entries.size(), kMostFolderEntries);
  fs::remove(dir / "m0.obj");
  EXPECT_FALSE(ListFolder(dir.path().string()).partial);
}

TEST(ScreenNameTest, EscapesControlsAndShowsLatin1Letters) {
  EXPECT_EQ(ScreenName("a\x1b[1mb\nc"), "a\\e[1mb\\nc");
  EXPECT_EQ(ScreenName("caf\xc3\xa9"), "caf\xe9");   // é in Latin-1
  EXPECT_EQ(ScreenName("\xe2\x82\xac.3d"), "?.3d");  // € has no Latin-1 letter
  EXPECT_EQ(ScreenName("bad\xff"), "bad\\xFF");      // not UTF-8
}

}  // namespace
}  // namespace orb
