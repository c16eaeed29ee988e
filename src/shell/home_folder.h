// --home: the program runs in the user's model folder, under the XDG data folder.
#pragma once

#include <string>

#include "session/user_home.h"

namespace orb {

// $XDG_DATA_HOME/orbitaliscope, or ~/.local/share/orbitaliscope when that is unset
// or not absolute.  Empty when no home folder is known.
std::string UserModelFolder();

// The demonstration model installed with the program: share/orbitaliscope/pice.3d
// beside the folder that holds the running program.
std::string InstalledDemoModel();

// The demonstration model for this program: the installed one, else the copy the
// build tree keeps in assets/ beside the program; when there is neither, the
// installed one's place (missing).
std::string FindDemoModel();

// Sets up the model start-up loads: `model` as named on the command line (given),
// or pice.3d.  A name longer than the File menu's 30 characters loads by its whole
// path and saves go back to it; without a model and without pice.3d in the current
// folder, the demonstration model is read (a save writes pice.3d here).  Gives a
// line for stderr, or empty.
std::string PrepareStartModel(const std::string& model, bool given);

// Makes the folder (and its parents) when missing, copies the demonstration
// model in as pice.3d when the folder has none, and makes it the current folder.
// Empty error on success; a missing demonstration model is only a warning.
std::string EnterModelFolder(const std::string& folder, const std::string& demo, std::string& warning);

}  // namespace orb
