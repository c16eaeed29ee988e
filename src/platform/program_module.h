// The program's private parts beside it: the importer it starts and the modules it
// opens (the window's, the drawings').
#pragma once

#include <string>

namespace orb {

// The file NAME beside the program (a build tree), else in its private folder
// ../libexec/orbitaliscope beside the program's own folder, the program found by
// /proc/self/exe; empty when neither is a regular file.
std::string ProgramPartPath(const char* name);

}  // namespace orb
