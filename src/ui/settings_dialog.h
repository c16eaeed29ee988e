// The settings dialog: the numeric view state on the text screen.
#pragma once

namespace orb {

void SettingsDialog();

}  // namespace orb
