// The typed-line input: echo and Backspace, and the number, name and answer readers.
#include "services/line_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform.h"
#include "support.h"

namespace orb {
namespace {

// The tests queue typed input with Play, switch to the text screen and then call a reader, which
// takes its keys from that queue.
class LineInputTest : public test::HeadlessTest {
 protected:
  void TextScreen() { Sys().screen.TextMode(ScreenMode::Text80); }
};

// The Backspace after X removes it from both the returned line and the screen row, leaving a, b
// and c.
TEST_F(LineInputTest, BackspaceTakesBackTheLastCharacterAndItsEcho) {
  Play("keys abX\\bc\\n");
  TextScreen();
  EXPECT_EQ(ReadLine(), "abc");
  EXPECT_EQ(Sys().screen.text.RowText(1), "abc");
}

// The first two Backspaces find nothing to remove; the later two take back exactly "ok".
TEST_F(LineInputTest, BackspaceOnAnEmptyLineDoesNothing) {
  Play("keys \\b\\bok\\b\\bno\\n");
  TextScreen();
  EXPECT_EQ(ReadLine(), "no");
  EXPECT_EQ(Sys().screen.text.RowText(1), "no");
}

TEST_F(LineInputTest, ALineKeepsAtMostItsCapacity) {
  Play("line " + std::string(300, 'x'));
  TextScreen();
  EXPECT_EQ(ReadName(), std::string(kLineCapacity, 'x'));
}

// The empty line is skipped, 12 and -7 come from the second line and 3 from the third.
TEST_F(LineInputTest, NumbersSkipEmptyLinesAndRunOnIntoTheNextLine) {
  Play("line\nline   12 -7\nline 3 junk\nline 99\n");
  TextScreen();
  std::optional<std::vector<int16_t>> v = ReadIntegers(3);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, (std::vector<int16_t>{12, -7, 3}));
  // The rest of the line that held the last number was discarded.
  EXPECT_EQ(ReadWholeNumber(), std::optional<int32_t>(99));
}

// A number must end at a blank or at the end of the line, so "-1 rest" is read and "12a" is not.
// 2147483648 is one above the largest int32_t and so is only a real.
TEST(LineInputParse, WholeAndRealNumbers) {
  struct Case {
    const char* line;
    std::optional<int32_t> whole;
    std::optional<double> real;
  };
  const Case cases[] = {
      {"300", 300, 300.0},
      {"  -1 rest", -1, -1.0},
      {"+7", 7, 7.0},
      {"7.5", std::nullopt, 7.5},
      {"-.5", std::nullopt, -0.5},
      {"2e3", std::nullopt, 2000.0},
      {"2147483648", std::nullopt, 2147483648.0},
      {"abc", std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.line), c.whole) << c.line;
    EXPECT_EQ(ParseRealNumber(c.line), c.real) << c.line;
  }
}

// 9999e306 is about 1e310, beyond the largest double of about 1.8e308. In "1e999x" the trailing x
// makes it no number at all, so it is not reported as too large.
TEST(LineInputParse, ANumberBeyondTheRealsIsToldFromNoNumber) {
  for (const char* line : {"1e999", "-1e400", "9999e306"}) {
    EXPECT_EQ(ParseRealReply(line).value, std::nullopt) << line;
    EXPECT_TRUE(ParseRealReply(line).too_large) << line;
  }
  for (const char* line : {"abc", "inf", "1e", "1e999x"})
    EXPECT_FALSE(ParseRealReply(line).too_large) << line;
  EXPECT_EQ(ParseRealReply("1e300").value, 1e300);
}

TEST(LineInputParse, ARealZeroHasNoSign) {
  for (const char* line : {"-0", "-0.0", "-0e5"}) {
    const std::optional<double> v = ParseRealNumber(line);
    ASSERT_TRUE(v.has_value()) << line;
    EXPECT_EQ(*v, 0.0) << line;
    // -0.0 compares equal to 0.0, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(*v)) << line;
  }
}

// An empty line still counts as an answer and gives the null character.
TEST_F(LineInputTest, AnAnswerIsTheFirstCharacterOfItsLine) {
  Play("line yes\nline\n");
  TextScreen();
  EXPECT_EQ(ReadAnswer(), 'y');
  EXPECT_EQ(ReadAnswer(), '\0');
}

}  // namespace
}  // namespace orb

namespace orb {
namespace {

TEST_F(LineInputTest, ARefusedReplySaysWhyAndEscapeEndsOnlyWhereAsked) {
  struct Case {
    std::string script;
    bool escape_ends;
    std::vector<int16_t> values;  // empty: refused or escaped
    std::string refusal;
    bool escaped;
  };
  // The values are 16-bit, so -40000 is too large, and a bad number also discards the good ones
  // before it. The first element names Case because the loop cannot deduce the list's type from
  // bare braces.
  for (const Case& c : {Case{"line 1 2\nline 3\n", true, {1, 2, 3}, "", false},
                        {"line 1 abc 3\n", true, {}, "not a whole number", false},
                        {"line 1 99999999 3\n", true, {}, "too large", false},
                        {"line 1\nline 2 -40000\n", true, {}, "too large", false},
                        {"line 1 2 3x\n", true, {}, "not a whole number", false},
                        {"keys 1 2\\e\n", true, {}, "", true},
                        {"keys 1\\e2 3\\n\n", false, {12, 3, 7}, "", false}}) {
    // The added line supplies the third number of the last case: its Escape is ignored, so 1 and 2
    // join into 12, then come 3 and 7.
    Play(c.script + "line 7\n");
    const IntegersReply r = ReadIntegersReply(3, c.escape_ends);
    EXPECT_EQ(r.values.value_or(std::vector<int16_t>{}), c.values) << c.script;
    EXPECT_EQ(r.refusal, c.refusal) << c.script;
    EXPECT_EQ(r.escaped, c.escaped) << c.script;
  }
}

}  // namespace
}  // namespace orb
