// Start-up, the main loop and its key commands.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

struct LoopState {
  int16_t CursorX = 0;
  int16_t CursorY = 0;
};

inline LoopState Loop;

struct StartupState {
  // The model the demonstration shows and start-up loads.
  std::string ModelName = "pice.3d";
};

inline StartupState Startup;

// Graphics mode on: screen cleared, whole screen the viewport, default colours and text style.
void InitGraphics();
// The whole start: store, graphics, first view state, splash and demonstration,
// four beeps, FinishStartup, then the main loop.  Ends only by ProgramExit.
[[noreturn]] void RunProgram();
void FinishStartup();
[[noreturn]] void MainLoop();
// One pass of the main loop.
void MainLoopPass();

}  // namespace orb
