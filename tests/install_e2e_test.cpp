// The installed program: --home in the user's model folder, and the manual page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

// Wraps a string in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The outcome of one Shell call. A status of -1 means there was no normal exit, and it cannot be
// mistaken for an exit status, which lies between 0 and 255.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command in dir; its output and errors.
Ran Shell(const test::ScratchDir& dir, const std::string& command) {
  // The redirections belong to the command after the cd, so run.out and run.err land in dir and
  // each call overwrites those of the call before. With /dev/null as its input the program cannot
  // wait for a terminal.
  const std::string cmd =
      "cd " + Quote(dir.path().string()) + " && " + command + " </dev/null >run.out 2>run.err";
  const int raw = std::system(cmd.c_str());
  Ran r;
  // std::system returns a wait status, whose exit code may be read only after a normal exit.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(dir / "run.out");
  r.err = ReadText(dir / "run.err");
  return r;
}

// The program as installed under a prefix: bin/orbitaliscope and share/orbitaliscope/pice.3d.
class HomeFolderTest : public ::testing::Test {
 protected:
  // The executable is copied rather than run in place, so that bin and share stand side by side
  // under one prefix. The session moves the model forth and back with k and j and then quits with
  // 1, which gives status 0.
  void SetUp() override {
    fs::create_directories(dir / "prefix/bin");
    fs::create_directories(dir / "prefix/share/orbitaliscope");
    fs::copy_file(ORB_EXE, dir / "prefix/bin/orbitaliscope");
    dir.Write("prefix/share/orbitaliscope/pice.3d", test::ModelFile(test::CountingPoints(8)));
    dir.WriteText("session.txt", "line\nkeys kj1\n");
  }
  // Runs the installed program with --home and the environment given.
  Ran Home(const std::string& env, const std::string& dump = "state.json") {
    // An inherited XDG_DATA_HOME is removed first, and HOME points into the scratch folder, so the
    // user's real model folder plays no part. The env text goes into the command unquoted: it must
    // already be valid shell words, which is why callers quote their paths.
    return Shell(dir, "env -u XDG_DATA_HOME HOME=" + Quote((dir / "home").string()) + " " + env + " " +
                          Quote((dir / "prefix/bin/orbitaliscope").string()) +
                          " --home --headless --script session.txt --dump " + dump);
  }
  // PointCount is one more than the number of points: a model of 8 points dumps 9.
  int LoadedPoints(const std::string& dump) {
    std::ifstream in(dir / dump);
    return nlohmann::json::parse(in)["PointCount"].get<int>() - 1;
  }
  test::ScratchDir dir;
};

TEST_F(HomeFolderTest, TheFirstStartMakesTheFolderWithTheDemonstrationModel) {
  const fs::path folder = dir / "data/orbitaliscope";
  // The data folder does not exist yet, so the program has to make both levels of the path.
  Ran r = Home("XDG_DATA_HOME=" + Quote((dir / "data").string()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("data/orbitaliscope/pice.3d"), test::ModelFile(test::CountingPoints(8)));
  EXPECT_EQ(LoadedPoints("state.json"), 8);  // the dump stays where the program started
  EXPECT_FALSE(fs::exists(folder / "state.json"));

  // The user's own model stays at the next start.
  dir.Write("data/orbitaliscope/pice.3d", test::ModelFile(test::CountingPoints(4)));
  // The replacement has 4 points and the demonstration 8, so a second copy over the user's file
  // would show in the count.
  ASSERT_EQ(Home("XDG_DATA_HOME=" + Quote((dir / "data").string()), "again.json").status, 0);
  EXPECT_EQ(LoadedPoints("again.json"), 4);

  // Without an absolute XDG_DATA_HOME the folder is under ~/.local/share.
  for (const char* env : {"", "XDG_DATA_HOME=relative/data", "XDG_DATA_HOME="}) {
    // Removing the home folder makes each round a first start; otherwise the file found could come
    // from the round before.
    fs::remove_all(dir / "home");
    Ran h = Home(env, "home.json");
    ASSERT_EQ(h.status, 0) << env << h.err;
    EXPECT_TRUE(fs::exists(dir / "home/.local/share/orbitaliscope/pice.3d")) << env;
    EXPECT_EQ(LoadedPoints("home.json"), 8) << env;
  }
  // The program runs in the scratch folder, so a relative path taken at its word would have
  // appeared here.
  EXPECT_FALSE(fs::exists(dir / "relative"));
}

TEST_F(HomeFolderTest, AFolderThatCannotBeMadeEndsWithStatusFour) {
  // A plain file stands where the data folder should be, so no folder can be made beneath it.
  dir.WriteText("file", "");
  Ran r = Home("XDG_DATA_HOME=" + Quote((dir / "file").string()));
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(
      r.err.find("orbitaliscope: cannot make the model folder " + (dir / "file/orbitaliscope").string()),
      std::string::npos)
      << r.err;
  // This has to be checked before the next start, which writes a dump of the same name.
  EXPECT_FALSE(dir.Exists("state.json"));

  // Without the demonstration model installed the program says so and starts all the same.
  fs::remove(dir / "prefix/share/orbitaliscope/pice.3d");
  Ran m = Home("XDG_DATA_HOME=" + Quote((dir / "data").string()));
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.err.find("orbitaliscope: cannot copy the demonstration model " +
                       (dir / "prefix/share/orbitaliscope/pice.3d").string()),
            std::string::npos)
      << m.err;
  // Zero points means a PointCount of 1: the program started with an empty model.
  EXPECT_EQ(LoadedPoints("state.json"), 0);
}

// The words of a part of the manual page, without its roff escapes and quotes.
std::set<std::string> Words(const std::string& roff) {
  // Font changes, quotes and two-letter escapes become spaces, so that they part words. For
  // example \fB\-\-home\fR, turns into --home and a lone comma.
  std::string plain = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
  plain = std::regex_replace(plain, std::regex(R"(\\f[A-Z]|"|\\\(\w\w)"), " ");
  std::set<std::string> words;
  std::istringstream in(plain);
  // Only punctuation at the end of a word is cut, so "k," counts as "k". A word made of nothing
  // else goes in as an empty string, which no lookup asks for.
  for (std::string w; in >> w;) words.insert(std::regex_replace(w, std::regex(R"([,.;:()]+$)"), ""));
  return words;
}

TEST(ManualPage, SaysWhatHelpSaysAndTheKeys) {
  const std::string page = ReadText(fs::path(ORB_SOURCE_DIR) / "packaging/orbitaliscope.1");
  ASSERT_FALSE(page.empty());
  test::ScratchDir dir;
  const std::set<std::string> words = Words(page);
  for (const char* command : {"", " convert"}) {
    Ran help = Shell(dir, Quote(ORB_EXE) + command + " --help");
    ASSERT_EQ(help.status, 0) << command;
    // An option counts only at the start or after a blank or comma, so a hyphen inside a word is
    // passed over. The second group holds the name without that separator: " -h,--help" gives -h
    // and --help.
    const std::regex option(R"((^|[\s,])(--?[a-z][a-z-]*))");
    size_t seen = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[2];
      EXPECT_TRUE(words.count(name) > 0) << "the manual page does not name " << name;
      ++seen;
    }
    // Without this a help text in which the pattern finds nothing would pass with no option
    // checked.
    EXPECT_GE(seen, 5u) << command;
    for (const char* positional : {"MODEL", "IN", "OUT"}) {
      // A positional is looked up only if this command's help lists it.
      if (help.out.find(std::string(positional) + " TEXT") != std::string::npos) {
        EXPECT_TRUE(words.count(positional) > 0) << positional;
      }
    }
  }
  const size_t keys = page.find(".SH KEYS");
  ASSERT_NE(keys, std::string::npos);
  // The section ends at the next heading; the search starts one past its own heading so as not to
  // find that again. If KEYS comes last, find gives npos and substr simply stops at the end of the
  // page.
  const std::set<std::string> key_words = Words(page.substr(keys, page.find(".SH", keys + 1) - keys));
  for (const char* key : {"k", "j", "i", "m", "a", "z", "5", "6",  "7",  "8",  "0",  "9",   "3",   "4",
                          "l", "c", "v", "w", "r", "q", "1", "F1", "F2", "F4", "F5", "Esc", "F11", "F12"}) {
    EXPECT_TRUE(key_words.count(key) > 0) << "the manual page does not tell the key " << key;
  }
}

}  // namespace
}  // namespace orb
