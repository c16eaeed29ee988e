// The menu bar, the shared menu cursor and the drop-down frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "machine/keys.h"

namespace orb {

void DrawMenuBar();
// The quit question in a bar: "y" ends the program; any other answer stays in LastKey
// and the bar is drawn again over the texts.
void AskToQuit(int colour, int quit_x, int quit_y);
// "i" decrements up, "m" increments down, "j" decrements left, "k" increments right.
void MoveMenuCursor(int16_t& up, int16_t& down, int16_t& left, int16_t& right, int key);

// The box, title, entry rows and key loop shared by the drop-down menus.  Runs
// `action` with the entry number on "+" or space; returns on Escape.
void DropDownMenu(std::string_view title, std::span<const std::string_view> entries, int step,
                  const std::function<void(int)>& action);

}  // namespace orb
