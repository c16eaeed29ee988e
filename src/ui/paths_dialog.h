// The paths dialog: the data directory's drive letter and path.
#pragma once

namespace orb {

// The one-entry list on the graphics screen; returns with the graphics screen empty.
void PathsDialog();
// The questions on the text screen; DataDir changes only on "y".
void PathsPrompt();

}  // namespace orb
