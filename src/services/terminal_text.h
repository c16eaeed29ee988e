// Text from outside the program (file names, paths, names inside a model) made
// safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace orb {

// The text with every control character (C0, DEL, C1), every bidirectional
// control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and every
// byte that is not part of valid UTF-8 written as an escape: \n, \t, \e, \\ and
// \xHH for a byte (C1 and bidirectional controls as \u0080 to \u009F, \u202E, ...).
// Printable text, UTF-8 letters included, stays as it is.
std::string EscapeForTerminal(std::string_view text);

// Whether the text holds a control character (C0, DEL, C1) or invalid UTF-8.
bool HasUnsafeText(std::string_view text);

}  // namespace orb
