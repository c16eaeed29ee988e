// The program's mouse cursor, menu-bar clicks, and turning and moving the model with the mouse.
#pragma once

#include <cstdint>

namespace orb {

void DrawCursor(int x, int y, int colour);
void CheckMenuBarClick();
void PollMouse();

}  // namespace orb
