#include "ui/object_menu.h"

namespace orb {

void ObjectMenu() {}

}  // namespace orb
