// The object attributes dialog and the objects overview.
#pragma once

namespace orb {

void ObjectAttributesDialog();
void ObjectsOverview();

}  // namespace orb
