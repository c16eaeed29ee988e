// The simple object maker: floor plans drawn as segments become upright walls.
#pragma once

namespace orb {

void SimpleObjectMaker();

}  // namespace orb
