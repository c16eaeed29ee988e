// Moving one object by whole steps, and the point editor's redraw of the model
// up to the end of one object.
#pragma once

#include <cstdint>

namespace orb {

// Adds dx, dy, dz to the points of object k; no redraw.
void MoveObject(int k, int16_t dx, int16_t dy, int16_t dz);
// The six move keys move the current object by MoveStep; every key redraws; Escape ends.
void MoveObjectMode();
// Draws, over the picture, every quad whose first slot lies before the end of object k,
// with the striped fill when TexturesOn is on.
void RedrawThroughObject(int k);

}  // namespace orb
