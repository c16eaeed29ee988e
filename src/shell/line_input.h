// Typed-line input: echoed as typed, Backspace edits, Enter ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// Splits a line into whole 16-bit numbers; false at the first entry that is not one.
bool ParseIntegers(const std::string& line, std::vector<int16_t>& out, size_t limit);

}  // namespace orb
