// The About screen and the Current files screen.
#pragma once

namespace orb {

// The program's title text on the graphics screen; returns after a key, the text still shown.
void AboutScreen();
// The main file's name on the text screen; returns after a key, with the graphics screen empty.
void CurrentFilesScreen();

}  // namespace orb
