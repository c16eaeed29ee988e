// The files opened last, by any door, kept in the state folder beside the copies
// of unsaved work, for the file browser to list first.
#pragma once

#include <string>
#include <vector>

namespace orb {

inline constexpr size_t kRecentFiles = 10;

// The list's file in the state folder; empty while no state folder is in use (a
// headless run without --recovery-dir), and then nothing is kept.
std::string RecentFilesPath();

// The files, the last opened first, whole paths; those gone are left out.  A list
// that is damaged or cannot be read counts as empty.
std::vector<std::string> ReadRecentFiles();

// The file (a whole path, or one relative to the current folder) goes first in
// the list, once, the list cut to kRecentFiles; written whole or not at all.
// Why it could not be written (the list is then as it was), or empty.
std::string NoteOpenedFile(const std::string& path);

// From now on every whole model loaded from a file is noted; a list that cannot be
// written is said once on stderr.
void FollowOpenedFiles();

}  // namespace orb
