// Menu-bar clicks, and turning and moving the model with the mouse.
#pragma once

#include <cstdint>

namespace orb {

void CheckMenuBarClick();
void PollMouse();

}  // namespace orb
