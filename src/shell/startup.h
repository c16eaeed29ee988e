// Start-up: the store, graphics, the first view state, the splash and the
// demonstration, the set-up for interactive use, then the main loop.
#pragma once

namespace orb {

// The whole start; ends only by ProgramExit.
[[noreturn]] void RunProgram();
void FinishStartup();

}  // namespace orb
