// The program's side of the mouse driver: five driver functions, harmless
// while no driver has answered a reset.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace orb {

struct MouseInterface {
  bool MouseActive = false;
  bool MouseInstalled = false;
  uint8_t MouseXShift = 0;
  MouseRegs Regs;
};

inline MouseInterface Mouse;

void MouseCall(MouseRegs& regs);
// Number of buttons, or 0 when no driver answered.
int MouseReset();
void MouseRead(int16_t& buttons, int16_t& x, int16_t& y);
void MouseSetPosition(int16_t x, int16_t y);
void MouseReadMotion(int16_t& horizontal, int16_t& vertical);
void MouseSetRatio(int16_t horizontal, int16_t vertical);

}  // namespace orb
