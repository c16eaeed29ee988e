#include "model/plane_object_maker.h"

namespace orb {

void PlaneObjectMaker() {}

}  // namespace orb
