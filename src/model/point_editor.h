// The point editor: moves one point of the current object, selects a point by its
// number in the object, centres the object's axle point and widens or narrows the object.
#pragma once

#include <cstdint>

namespace orb {

// Runs until Escape; every key redraws the model up to the end of the current object.
void PointEditor();
// "i", "m", "k", "j", "a", "z" change y, x or z by MoveStep; other keys change nothing.
void MovePointByKey(int key, int16_t& x, int16_t& y, int16_t& z);
// Puts the axle point of object c at the centre of its points' bounding box.
void CentreObjectAxis(int c);
// "s" / "d" push object c's points away from / towards ax along x by step, "e" / "x" along y
// from / towards ay; a coordinate equal to the axle's stays.
void StretchObjectByKey(int key, int c, int16_t step, int16_t ax, int16_t ay);

}  // namespace orb
