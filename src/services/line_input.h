// Typed-line input: echoed as typed, Backspace edits, Enter ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orb {

inline constexpr size_t kLineCapacity = 255;

// Reads one line (at most kLineCapacity characters are kept).
std::string ReadLine();

// Reads `count` whole 16-bit numbers from typed lines: empty lines are skipped,
// numbers are separated by blanks and may run on into the next line, the rest of
// the line that holds the last one is discarded.  nullopt when an entry is not
// a 16-bit whole number (the rest of that line is discarded too).
std::optional<std::vector<int16_t>> ReadIntegers(int count);

// The reply to a prompt for whole 16-bit numbers, read like ReadIntegers.
struct IntegersReply {
  std::optional<std::vector<int16_t>> values;  // nullopt: refused or escaped
  bool escaped = false;                        // Escape was pressed (only where it ends the reply)
  std::string refusal;                         // why the reply was refused: "not a whole number", "too large"
};

// ReadIntegers that says why a reply was refused; with escape_ends, Escape ends the reply.
IntegersReply ReadIntegersReply(int count, bool escape_ends = false);

// Why an entry is not a whole 16-bit number ("not a whole number", "too large"), or empty.
std::string WhyNotInteger(std::string_view entry);

// Splits a line into whole 16-bit numbers; false at the first entry that is not one.
bool ParseIntegers(const std::string& line, std::vector<int16_t>& out, size_t limit);

// One whole number in the 32-bit range, from the start of a typed line (empty lines
// are skipped, the rest of the line is discarded); nullopt when it is not one.
std::optional<int32_t> ReadWholeNumber();
// One real number (sign, digits, a decimal point, an exponent), read like ReadWholeNumber;
// nullopt when it is not a finite number.
std::optional<double> ReadRealNumber();
// A typed real, or whether a reply that is no real was a number too large for one.
struct RealReply {
  std::optional<double> value;
  bool too_large = false;
};
RealReply ReadRealReply();
// A name: the whole typed line, at most kLineCapacity characters; may be empty.
std::string ReadName();
// A one-character answer typed as a line: its first character, 0 for an empty line.
char ReadAnswer();

// The first blank-separated entry of a line, as a 32-bit whole number or a real.
std::optional<int32_t> ParseWholeNumber(const std::string& line);
std::optional<double> ParseRealNumber(const std::string& line);
RealReply ParseRealReply(const std::string& line);

}  // namespace orb
