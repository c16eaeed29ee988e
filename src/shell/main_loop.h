// The main loop and its key commands.
#pragma once

#include <cstdint>

namespace orb {

struct LoopState {
  int16_t CursorX = 0;
  int16_t CursorY = 0;
};

inline LoopState Loop;

// Shift+F11 (one turn of the model as a GIF) and Shift+F12 (the view as an SVG), where
// the program has their writers: main() sets them.
struct ViewFileWriters {
  void (*turn)() = nullptr;
  void (*drawing)() = nullptr;
};

inline ViewFileWriters ViewWriters;

[[noreturn]] void MainLoop();
// One pass of the main loop.
void MainLoopPass();

}  // namespace orb
