// The Object menu: the current object, its conversion, rotation, move and attributes.
#pragma once

namespace orb {

void ObjectMenu();

}  // namespace orb
