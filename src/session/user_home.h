// The user's home folder, for the folders the program keeps its files in.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orb {

// The user's home folder: HOME, else the password database; empty when neither
// knows.  Inline: the page, which has no model folder, needs it too.
inline std::string UserHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  return home != nullptr ? home : "";
}

}  // namespace orb
