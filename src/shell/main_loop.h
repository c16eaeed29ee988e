// The main loop and its key commands.
#pragma once

#include <cstdint>

namespace orb {

struct LoopState {
  int16_t CursorX = 0;
  int16_t CursorY = 0;
};

inline LoopState Loop;

[[noreturn]] void MainLoop();
// One pass of the main loop.
void MainLoopPass();

}  // namespace orb
