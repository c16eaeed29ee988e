// Text from outside shown on a terminal: controls and broken UTF-8 escaped.
#include "services/terminal_text.h"

#include <gtest/gtest.h>

namespace orb {
namespace {

TEST(TerminalTextTest, EscapesControlsAndBrokenUtf8AndKeepsLetters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"model.obj", "model.obj"},
      {"Würfel ÿ 立方体.obj", "Würfel ÿ 立方体.obj"},
      {"a\x1b]2;title\x07\x1b[2Jb", "a\\e]2;title\\x07\\e[2Jb"},
      {"line\nnext\ttab", "line\\nnext\\ttab"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\u009B2J"},
      {"cut \xc3", "cut \\xC3"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeForTerminal(c.in), c.out) << c.in;
    EXPECT_EQ(HasUnsafeText(c.in), c.in != c.out && c.in.find('\\') == std::string::npos) << c.in;
  }
}

// A name that reorders what follows it shows as it is spelt: the bidirectional controls escaped.
TEST(TerminalTextTest, EscapesBidirectionalControls) {
  EXPECT_EQ(EscapeForTerminal("evil\u202Etxt.obj"), "evil\\u202Etxt.obj");
  for (const char* mark : {"\u061C", "\u200E", "\u200F", "\u202A", "\u202D", "\u2066", "\u2069"}) {
    const std::string in = std::string("a") + mark + "b";
    const std::string out = EscapeForTerminal(in);
    EXPECT_EQ(out.find(mark), std::string::npos) << out;
    EXPECT_EQ(out.rfind("a\\u", 0), 0u) << out;
  }
  // Letters of right-to-left scripts stay as they are.
  EXPECT_EQ(EscapeForTerminal("\u05D0\u05D1.obj"), "\u05D0\u05D1.obj");
}

}  // namespace
}  // namespace orb
