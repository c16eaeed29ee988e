// The command list: the staircase of twelve commands.
#pragma once

#include <cstdint>

namespace orb {

struct CommandListState {
  // Entry 1 to 12; kept from one opening to the next.
  int16_t CommandListSelection = 0;
};

inline CommandListState CommandListMenu;

void CommandList();

}  // namespace orb
