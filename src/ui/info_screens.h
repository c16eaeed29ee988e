// The About screen, the Current files screen and the keys screen.
#pragma once

namespace orb {

// The program's title text on the graphics screen; returns after a key, the text still shown.
void AboutScreen();
// The main file's name on the text screen; returns after a key, with the graphics screen empty.
void CurrentFilesScreen();
// The keys and the mouse on the text screen (KeyTable); after a key, which goes no
// further, the screen is as it was before, in whatever mode it was.
void KeysScreen();

}  // namespace orb
