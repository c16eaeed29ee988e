/*
 * Collects typed keys into a line, echoing them on the text screen, and turns finished lines into
 * integers, real numbers, names or one-character answers. The parsers work on text alone, and the
 * readers feed them with typed lines. Lists of integers may spread over several lines, while the
 * single-number readers use the first entry of the first line that is not blank and drop the rest.
 * Input that does not parse comes back as an empty optional or with a reason, and asking again is
 * left to the caller.
 */
#include "services/line_input.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "machine/keys.h"
#include "platform/platform.h"

namespace orb {

namespace {

// One typed line; nullopt when Escape is pressed and ends it.
std::optional<std::string> ReadLineUntil(bool escape_ends) {
  std::string line;
  TextScreen& text = Sys().screen.text;
  for (;;) {
    int key = Sys().ReadKey();
    if (key == kKeyEnter) break;
    if (escape_ends && key == kKeyEscape) {
      text.WriteLn();
      return std::nullopt;
    }
    if (key == kKeyBackspace) {
      // On an empty line Backspace does nothing, so text already on the screen before the input
      // stays.
      if (!line.empty()) {
        line.pop_back();
        text.EraseBack();
      }
      continue;
    }
    if (key < 32 && key != kKeyTab) continue;  // function-key prefixes and controls are not text
    // A full line drops further characters without echoing them, so screen and line stay equal;
    // Backspace and Enter still work.
    if (line.size() >= kLineCapacity) continue;
    line.push_back(static_cast<char>(key));
    text.WriteChar(static_cast<unsigned char>(key));
  }
  text.WriteLn();
  return line;
}

}  // namespace

std::string ReadLine() {
  // With false only Enter ends the loop, so the optional holds a line, perhaps an empty one.
  return *ReadLineUntil(false);
}

// The limit counts values already in out: with one there and a limit of 3, "4 5 x" adds 4 and 5
// and returns true without looking at x. On a refusal the values taken before it stay in out.
bool ParseIntegers(const std::string& line, std::vector<int16_t>& out, size_t limit) {
  size_t i = 0;
  while (out.size() < limit) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return true;
    size_t end = line.find_first_of(" \t", i);
    if (end == std::string::npos) end = line.size();
    const char* first = line.data() + i;
    const char* last = line.data() + end;
    // std::from_chars accepts a minus but no plus; a lone "+" leaves nothing to read and is
    // refused below.
    if (*first == '+') ++first;
    int value = 0;
    auto [p, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || p != last || value < -32768 || value > 32767) return false;
    out.push_back(static_cast<int16_t>(value));
    i = end;
  }
  return true;
}

std::optional<std::vector<int16_t>> ReadIntegers(int count) {
  std::vector<int16_t> values;
  // A blank line adds nothing and simply leads to another read; a count of 0 reads no line.
  while (values.size() < static_cast<size_t>(count)) {
    if (!ParseIntegers(ReadLine(), values, static_cast<size_t>(count))) return std::nullopt;
  }
  return values;
}

std::string WhyNotInteger(std::string_view entry) {
  const char* first = entry.data();
  const char* last = first + entry.size();
  if (first != last && *first == '+') ++first;
  long long value = 0;
  auto [p, ec] = std::from_chars(first, last, value);
  if (first == last || p != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return "not a whole number";
  // std::from_chars passes over all the digits even when the number overflows, so a very long
  // number is "too large", while "12x" stops early and is "not a whole number".
  if (ec == std::errc::result_out_of_range || value < -32768 || value > 32767) return "too large";
  return {};
}

IntegersReply ReadIntegersReply(int count, bool escape_ends) {
  IntegersReply reply;
  std::vector<int16_t> values;
  while (values.size() < static_cast<size_t>(count)) {
    const std::optional<std::string> line = ReadLineUntil(escape_ends);
    if (!line) {
      // Numbers from earlier lines are dropped here, as values reaches the reply only on success.
      reply.escaped = true;
      return reply;
    }
    if (!ParseIntegers(*line, values, static_cast<size_t>(count))) {
      // The first entry past the numbers taken from this line is the one refused.
      size_t i = 0;
      std::string entry;
      // For "7 x 9" the first pass accepts 7 and the second stops at x. WhyNotInteger must refuse
      // the same entries as ParseIntegers, or the wrong one is explained.
      do {
        while (i < line->size() && ((*line)[i] == ' ' || (*line)[i] == '\t')) ++i;
        size_t end = line->find_first_of(" \t", i);
        if (end == std::string::npos) end = line->size();
        entry = line->substr(i, end - i);
        i = end;
      } while (!entry.empty() && WhyNotInteger(entry).empty());
      reply.refusal = WhyNotInteger(entry);
      return reply;
    }
  }
  reply.values = std::move(values);
  return reply;
}

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// The first entry of a line, or empty when the line holds only blanks.
std::string FirstEntry(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  size_t end = i;
  while (end < line.size() && !Blank(line[end])) ++end;
  return line.substr(i, end - i);
}

// The first entry of the first typed line that is not blank.
std::string ReadFirstEntry() {
  for (;;) {
    std::string entry = FirstEntry(ReadLine());
    if (!entry.empty()) return entry;
  }
}

}  // namespace

std::optional<int32_t> ParseWholeNumber(const std::string& line) {
  const std::string entry = FirstEntry(line);
  const char* first = entry.data();
  const char* last = first + entry.size();
  if (first != last && *first == '+') ++first;
  int32_t value = 0;
  auto [p, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || p != last) return std::nullopt;
  return value;
}

std::optional<double> ParseRealNumber(const std::string& line) {
  return ParseRealReply(line).value;
}

RealReply ParseRealReply(const std::string& line) {
  const std::string entry = FirstEntry(line);
  // Digits with an optional sign, decimal point and exponent; no hex, inf or nan.
  size_t i = 0;
  if (i < entry.size() && (entry[i] == '+' || entry[i] == '-')) ++i;
  // Digits on either side of the point will do: "5." and ".5" pass, "." does not.
  bool digits = false;
  while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i]))) ++i, digits = true;
  if (i < entry.size() && entry[i] == '.') {
    ++i;
    while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i]))) ++i, digits = true;
  }
  if (!digits) return {};
  if (i < entry.size() && (entry[i] == 'e' || entry[i] == 'E')) {
    ++i;
    if (i < entry.size() && (entry[i] == '+' || entry[i] == '-')) ++i;
    bool exponent = false;
    while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i]))) ++i, exponent = true;
    if (!exponent) return {};
  }
  if (i != entry.size()) return {};
  const double value = std::strtod(entry.c_str(), nullptr);
  // An entry such as "1e999" is well formed but overflows to infinity; the flag tells it from
  // malformed text.
  if (!std::isfinite(value)) return {std::nullopt, true};
  return {value == 0.0 ? 0.0 : value};  // the program's reals have no negative zero
}

std::optional<int32_t> ReadWholeNumber() {
  return ParseWholeNumber(ReadFirstEntry());
}

std::optional<double> ReadRealNumber() {
  return ReadRealReply().value;
}

RealReply ReadRealReply() {
  return ParseRealReply(ReadFirstEntry());
}

std::string ReadName() {
  return ReadLine();
}

char ReadAnswer() {
  const std::string line = ReadLine();
  // The character is returned as typed, a leading blank or lower case included.
  return line.empty() ? '\0' : line[0];
}

}  // namespace orb
