// Turning the whole model about the current axle.
#pragma once

#include "services/numeric.h"

namespace orb {

// Adds delta to the stored angle of slots 1 to PointCount.
void AddAngleToAll(Real delta);
// Rebuilds the plane coordinates of every group of four slots from the polar form, then redraws.
void RecomputeFromPolar();

}  // namespace orb
