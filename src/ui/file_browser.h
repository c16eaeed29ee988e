// The program's own file browser, on the 80-column text screen: the files opened
// last, then the folder's subfolders and the files that open, with size and date.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orb {

// Rows of the list on the screen at once.
inline constexpr int kBrowserRows = 20;

// Starts in the current folder with `recent` (whole paths) first.  i and m (or the
// arrows) move, Enter, + or space opens a file or goes into a folder (".." and
// Backspace go up), another letter goes to the next name that begins with it, Esc
// closes.  Gives the whole path of the file chosen, or nullopt for Esc; the screen
// is as it was before, either way.
std::optional<std::string> BrowseForFile(const std::vector<std::string>& recent);

// A name as the text screen shows it: escaped as for a terminal, letters beyond
// Latin-1 as "?".
std::string ScreenName(const std::string& name);

}  // namespace orb
