// The ways into the menus and dialogs: each has one opener, reached by its
// main-loop key and, for those on the menu bar, by a left click in its zone.
#pragma once

#include <span>

namespace orb {

struct MenuOpener {
  unsigned char key;  // main-loop key (a function key's scan code arrives as the character)
  int zone_first;     // x range of the menu bar that opens it; zone_first > zone_last: none
  int zone_last;
  void (*open)();
  bool bar_and_redraw_after_key;  // the main loop draws the menu bar and the scene after it
};

std::span<const MenuOpener> MenuOpeners();
// The opener of a main-loop key, or nullptr.
const MenuOpener* OpenerForKey(unsigned char key);
// The opener whose menu-bar zone holds screen column x, or nullptr.
const MenuOpener* OpenerForZone(int x);

}  // namespace orb
