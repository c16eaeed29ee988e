// Turning the whole model about the current axle.
#pragma once

#include "services/numeric.h"

namespace orb {

// Adds delta to the stored angle of slots 1 to PointCount.
void AddAngleToAll(Real delta);
// Rebuilds the plane coordinates of every group of four slots from the polar form, then redraws.
void RecomputeFromPolar();
// Rebuilds the plane coordinates of slots first to last (within 1 .. MaxPoints) from
// their radius and angle about the current axle; nothing while no plane is chosen.
void RebuildPlanePairs(int first, int last);

}  // namespace orb
