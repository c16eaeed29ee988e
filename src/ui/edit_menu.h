// The Edit menu: the object makers and the point editor.
#pragma once

namespace orb {

void EditMenu();

}  // namespace orb
