/*
 * ReadLine gathers and echoes one line, ParseIntegers turns it into numbers, and ReadIntegers
 * repeats the two until it has enough. The output vector carries the count so far from one line to
 * the next.
 */
#include "shell/line_input.h"

#include <charconv>

#include "platform/platform.h"

namespace orb {

namespace {
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
}  // namespace

std::string ReadLine() {
  std::string line;
  TextScreen& text = Sys().screen.text;
  for (;;) {
    int key = Sys().ReadKey();
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        text.EraseBack();
      }
      continue;
    }
    if (key < 32 && key != 9) continue;  // function-key prefixes and controls are not text
    // At the limit a character is neither kept nor echoed, so screen and line agree, while
    // Backspace and Enter still work.
    if (line.size() >= kLineCapacity) continue;
    line.push_back(static_cast<char>(key));
    text.WriteChar(static_cast<unsigned char>(key));
  }
  text.WriteLn();
  return line;
}

bool ParseIntegers(const std::string& line, std::vector<int16_t>& out, size_t limit) {
  size_t i = 0;
  while (out.size() < limit) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return true;
    size_t end = line.find_first_of(" \t", i);
    if (end == std::string::npos) end = line.size();
    const char* first = line.data() + i;
    const char* last = line.data() + end;
    // from_chars accepts a minus sign but no plus.
    if (*first == '+') ++first;
    int value = 0;
    auto [p, ec] = std::from_chars(first, last, value);
    // The whole entry must be used up: "12x" stops at x and fails, and 40000 fits an int but not
    // 16 bits. Numbers accepted earlier stay in out.
    if (first == last || ec != std::errc() || p != last || value < -32768 || value > 32767) return false;
    out.push_back(static_cast<int16_t>(value));
    i = end;
  }
  return true;
}

std::optional<std::vector<int16_t>> ReadIntegers(int count) {
  std::vector<int16_t> values;
  while (values.size() < static_cast<size_t>(count)) {
    if (!ParseIntegers(ReadLine(), values, static_cast<size_t>(count))) return std::nullopt;
  }
  return values;
}

}  // namespace orb
