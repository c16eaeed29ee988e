// The plane object maker: pairs of drawn segments become flat quads.
#pragma once

namespace orb {

void PlaneObjectMaker();

}  // namespace orb
