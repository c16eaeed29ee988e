/*
 * Answers mouse calls passed in a register block and turns device motion into a pointer position
 * held inside the picture. Move feeds both the motion counters and the position, while Interrupt
 * reports them and sets the ratio that Move divides by. PlaceAt changes the position alone.
 */
#include "machine/mouse_driver.h"

#include <algorithm>
#include <cstdlib>

#include "machine/graphics.h"

namespace orb {

namespace {
int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}
// Registers are unsigned, so 0xFFFF must be read as -1 before it is clamped or tested for its
// sign.
int16_t Signed(uint16_t v) {
  return static_cast<int16_t>(v);
}
}  // namespace

void MouseDriver::Reset() {
  x = kScreenWidth / 2;
  y = kScreenHeight / 2;
  motion_x = motion_y = 0;
  ratio_x = 8;
  ratio_y = 16;
  rest_x_ = rest_y_ = 0;
}

void MouseDriver::Interrupt(MouseRegs& regs) {
  if (!installed) return;  // no driver: the registers come back as they went in
  switch (regs.ax) {
    case 0x00:
      Reset();
      regs.ax = 0xFFFF;
      regs.bx = static_cast<uint16_t>(button_count);
      break;
    case 0x03:
      regs.bx = static_cast<uint16_t>(buttons);
      regs.cx = static_cast<uint16_t>(x);
      regs.dx = static_cast<uint16_t>(y);
      break;
    case 0x04:
      PlaceAt(Signed(regs.cx), Signed(regs.dx));
      break;
    case 0x0B:
      regs.cx = static_cast<uint16_t>(motion_x);
      regs.dx = static_cast<uint16_t>(motion_y);
      // Reading empties the counters, so the next call reports only newer motion.
      motion_x = motion_y = 0;
      break;
    case 0x0F:
      // Zero and negative ratios are ignored, because Move divides by these values.
      if (Signed(regs.cx) > 0) ratio_x = Signed(regs.cx);
      if (Signed(regs.dx) > 0) ratio_y = Signed(regs.dx);
      rest_x_ = rest_y_ = 0;
      break;
    default:
      break;
  }
}

void MouseDriver::Move(int dx, int dy) {
  motion_x = static_cast<int16_t>(motion_x + dx);
  motion_y = static_cast<int16_t>(motion_y + dy);
  // Pixels = mickeys * 8 / ratio; the remainder carries over to the next motion.
  rest_x_ += dx * 8;
  rest_y_ += dy * 8;
  // Division drops the fraction: 3 mickeys at ratio 16 make 24, giving one pixel and leaving 8.
  const int px = rest_x_ / ratio_x;
  const int py = rest_y_ / ratio_y;
  rest_x_ -= px * ratio_x;
  rest_y_ -= py * ratio_y;
  x = Clamp(x + px, 0, kScreenWidth - 1);
  y = Clamp(y + py, 0, kScreenHeight - 1);
}

void MouseDriver::PlaceAt(int px, int py) {
  x = Clamp(px, 0, kScreenWidth - 1);
  y = Clamp(py, 0, kScreenHeight - 1);
}

}  // namespace orb
