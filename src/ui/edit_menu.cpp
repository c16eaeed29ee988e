#include "ui/edit_menu.h"

namespace orb {

void EditMenu() {}

}  // namespace orb
