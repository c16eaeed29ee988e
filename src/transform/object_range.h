// The slots of one object, and the refusal of the object commands when the
// object number names no object.
#pragma once

namespace orb {

// Slots first to end - 1; empty when end <= first.
struct SlotRange {
  int first = 1;
  int end = 1;
};

// True for objects 1 to ObjectCount.
bool NamesObject(int k);
// The slots of object k, within 1 .. PointCount - 1; empty when k names no object.
SlotRange ObjectSlots(int k);
// Whether slot i holds a point of the model (1 .. PointCount - 1).
bool InModel(long i);
// Writes a line on the graphics screen that says why an object command does nothing.
void SayObjectRefused(int k, const char* why);
// When k names no object: says so and gives true.
bool RefuseWithoutObject(int k);
// The key loop of a mode that has nothing to work on: keys are read and change
// nothing until Escape, so that none of them reaches the menu that opened the mode.
void KeepKeysUntilEscape();

}  // namespace orb
