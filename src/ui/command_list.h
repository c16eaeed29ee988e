// The command list: the staircase of twelve commands.
#pragma once

namespace orb {

void CommandList();

}  // namespace orb
