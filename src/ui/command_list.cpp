#include "ui/command_list.h"

namespace orb {

void CommandList() {}

}  // namespace orb
