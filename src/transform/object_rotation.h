// Turning one object about an axle while the rest of the model stays still.
#pragma once

#include <cstdint>

#include "services/numeric.h"

namespace orb {

// Converts the slots of object k to polar form.  With UseCurrentAxle on the axle is
// the object's own axle point with the coordinate at position axis (1 to 3) set to 0;
// with it off the axle is typed.  Beeps; draws no model.
void CalculateObjectAngles(int k, uint8_t axis);
// Adds delta to the stored angle of every slot of object k.
void AddAngleToObject(int k, Real delta);
// Rebuilds the plane coordinates of object k group by group of four (the last group
// stops at the model's last point), then redraws.
void RecomputeObjectFromPolar(int k);
// "0" and "9" turn the current object by RotationStep; every key rebuilds it; Escape ends.
void RotateObjectMode();

}  // namespace orb
