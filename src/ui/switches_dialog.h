// The switches dialog: the seven on/off switches on the text screen.
#pragma once

namespace orb {

// Flips work on copies, put back when the dialog closes; returns with the graphics screen empty.
void SwitchesDialog();

}  // namespace orb
