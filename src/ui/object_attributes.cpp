#include "ui/object_attributes.h"

namespace orb {

void ObjectAttributesDialog() {}
void ObjectsOverview() {}

}  // namespace orb
