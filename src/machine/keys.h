// Key codes as the keyboard delivers them.
#pragma once

namespace orb {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
// A function key arrives as this prefix, then its scan code.
inline constexpr int kKeyFunctionPrefix = 0;
// Scan code of F1; F2 to F10 follow it.
inline constexpr int kScanF1 = 59;

}  // namespace orb
