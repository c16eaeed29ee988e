// Every piece of the program's shared state, in one list.
#pragma once

namespace orb {

// Every state struct back to its start-up values.
void ResetProgramState();

}  // namespace orb
