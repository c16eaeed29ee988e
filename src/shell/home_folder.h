// --home: the program runs in the user's model folder, under the XDG data folder.
#pragma once

#include <string>

namespace orb {

// $XDG_DATA_HOME/orbitaliscope, or ~/.local/share/orbitaliscope when that is unset
// or not absolute.  Empty when no home folder is known.
std::string UserModelFolder();

// The demonstration model installed with the program: share/orbitaliscope/pice.3d
// beside the folder that holds the running program.
std::string InstalledDemoModel();

// Makes the folder (and its parents) when missing, copies the demonstration
// model in as pice.3d when the folder has none, and makes it the current folder.
// Empty error on success; a missing demonstration model is only a warning.
std::string EnterModelFolder(const std::string& folder, const std::string& demo, std::string& warning);

}  // namespace orb
