/*
 * Hands the mode change straight to the machine's screen, keeping no state.
 */
#include "services/graphics_mode.h"

#include "platform/platform.h"

namespace orb {

void InitGraphics() {
  Sys().screen.InitGraph();
}

}  // namespace orb
