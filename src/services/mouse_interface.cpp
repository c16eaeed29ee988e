/*
 * Each function here loads a driver function number and its arguments into the shared Mouse.Regs,
 * sends them through MouseCall and reads any answer back from the same registers. MouseReset has
 * to come first, since MouseCall drops every call while MouseActive is false.
 */
#include "services/mouse_interface.h"

#include "services/numeric.h"

namespace orb {

namespace {
constexpr uint8_t kVideoMode13h = 0x13;
bool InMode13h() {
  return Sys().BiosVideoMode() == kVideoMode13h;
}
}  // namespace

void MouseCall(MouseRegs& regs) {
  if (!Mouse.MouseActive) return;
  Sys().MouseInterrupt(regs);
}

int MouseReset() {
  Mouse.Regs.ax = 0;
  // Set before the driver has answered, or MouseCall would drop the reset itself; the answer in ax
  // then decides the final state.
  Mouse.MouseActive = true;
  MouseCall(Mouse.Regs);
  Mouse.MouseInstalled = Mouse.Regs.ax != 0;
  int result = Mouse.MouseInstalled ? Mouse.Regs.bx : 0;
  Mouse.MouseActive = Mouse.MouseInstalled;
  if (Mouse.MouseInstalled && InMode13h()) {
    int16_t b = 0, x = 0, y = 0;
    MouseRead(b, x, y);
    // In mode 13h an x of 320 gives 320 / 160 - 1 = 1, so later reads halve x; an x of 160 gives 0
    // and leaves it alone.
    Mouse.MouseXShift = static_cast<uint8_t>(static_cast<int>(RoundHalfEven(x / 160.0)) - 1);
  }
  return result;
}

void MouseRead(int16_t& buttons, int16_t& x, int16_t& y) {
  Mouse.Regs.ax = 3;
  MouseCall(Mouse.Regs);
  buttons = static_cast<int16_t>(Mouse.Regs.bx);
  // The registers keep what the caller's fields held when no driver answers.
  if (Mouse.MouseActive) {
    x = static_cast<int16_t>(Mouse.Regs.cx);
    y = static_cast<int16_t>(Mouse.Regs.dx);
  }
  if (!Mouse.MouseInstalled) buttons = 0;
  if (InMode13h()) x = static_cast<int16_t>(static_cast<uint16_t>(x) >> (Mouse.MouseXShift & 15));
}

void MouseSetPosition(int16_t x, int16_t y) {
  Mouse.Regs.ax = 4;
  // Undoes the shift MouseRead applies, so callers use one scale: with a shift of 1, x = 100 is
  // sent as 200.
  Mouse.Regs.cx = static_cast<uint16_t>(static_cast<uint16_t>(x) << (Mouse.MouseXShift & 15));
  Mouse.Regs.dx = static_cast<uint16_t>(y);
  MouseCall(Mouse.Regs);
}

void MouseReadMotion(int16_t& horizontal, int16_t& vertical) {
  Mouse.Regs.ax = 0x0B;
  MouseCall(Mouse.Regs);
  if (!Mouse.MouseActive) return;
  horizontal = static_cast<int16_t>(Mouse.Regs.cx);
  vertical = static_cast<int16_t>(Mouse.Regs.dx);
}

void MouseSetRatio(int16_t horizontal, int16_t vertical) {
  Mouse.Regs.ax = 0x0F;
  Mouse.Regs.cx = static_cast<uint16_t>(horizontal);
  Mouse.Regs.dx = static_cast<uint16_t>(vertical);
  MouseCall(Mouse.Regs);
}

}  // namespace orb
