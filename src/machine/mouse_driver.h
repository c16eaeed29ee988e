// A mouse driver as INT 33h presents it: position on the 640 x 480 screen,
// buttons, motion counters in mickeys and the mickey-to-pixel ratio.
#pragma once

#include <cstdint>

namespace orb {

// Register block exchanged with the mouse driver (INT 33h).
struct MouseRegs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

class MouseDriver {
 public:
  bool installed = true;
  int button_count = 2;

  int x = 320;
  int y = 240;
  int buttons = 0;
  int motion_x = 0;  // mickeys since the last function 0Bh
  int motion_y = 0;
  int ratio_x = 8;  // mickeys per 8 pixels
  int ratio_y = 16;

  // Functions 0, 3, 4, 0Bh and 0Fh.
  void Interrupt(MouseRegs& regs);

  // The device moved by (dx, dy) mickeys: counters grow, the position follows by the ratio.
  void Move(int dx, int dy);
  void SetButtons(int b) { buttons = b & 3; }
  // Puts the pointer at a screen pixel, without motion.
  void PlaceAt(int px, int py);

 private:
  int rest_x_ = 0;  // eighths of mickeys not yet turned into pixels
  int rest_y_ = 0;
  void Reset();
};

}  // namespace orb
