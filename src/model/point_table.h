// A text page of 21 slots of the point store, scrolled and edited from the keyboard.
#pragma once

namespace orb {

void PointTable();

}  // namespace orb
