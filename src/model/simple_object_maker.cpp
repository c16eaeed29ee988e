#include "model/simple_object_maker.h"

namespace orb {

void SimpleObjectMaker() {}

}  // namespace orb
