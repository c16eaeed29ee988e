/*
 * Holds one table of menu openers and searches it by key or by screen column; the first matching
 * row wins, and no match gives nullptr.
 */
#include "ui/entry_points.h"

#include <array>

#include "ui/command_list.h"
#include "ui/edit_menu.h"
#include "ui/file_menu.h"
#include "ui/object_menu.h"
#include "ui/settings_dialog.h"

namespace orb {

namespace {

// The zones touch without gaps up to column 476; the last row's range, 1 to 0, holds no column, so
// it opens by key alone.
constexpr std::array<MenuOpener, 5> kOpeners = {{
    {';', -32768, 92, FileMenu, true},      // F1
    {'<', 93, 185, EditMenu, false},        // F2
    {'>', 186, 381, SettingsDialog, true},  // F4
    {'?', 382, 476, ObjectMenu, true},      // F5
    {'q', 1, 0, CommandList, false},
}};

}  // namespace

std::span<const MenuOpener> MenuOpeners() {
  return kOpeners;
}

const MenuOpener* OpenerForKey(unsigned char key) {
  for (const MenuOpener& o : kOpeners)
    if (o.key == key) return &o;
  return nullptr;
}

const MenuOpener* OpenerForZone(int x) {
  for (const MenuOpener& o : kOpeners)
    if (x >= o.zone_first && x <= o.zone_last) return &o;
  return nullptr;
}

}  // namespace orb
