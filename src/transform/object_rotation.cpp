/*
 * Rotates one object through its polar form. CalculateObjectAngles must come first: it sets the
 * shared axle and the radius and angle of each slot, which the other functions then change and
 * turn back into coordinates.
 */
#include "transform/object_rotation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/line_input.h"
#include "services/timer.h"
#include "transform/object_range.h"
#include "transform/polar.h"
#include "transform/rotation.h"

namespace orb {

void CalculateObjectAngles(int k, uint8_t axis) {
  if (RefuseWithoutObject(k)) return;
  const SlotRange slots = ObjectSlots(k);
  Beep();
  int16_t o[3];
  if (!Scene.UseCurrentAxle) {
    if (!AskAxlePoint(o)) return;  // Escape: nothing is converted
  } else {
    o[0] = Objects.AxisPosX[static_cast<size_t>(k)];
    o[1] = Objects.AxisPosY[static_cast<size_t>(k)];
    o[2] = Objects.AxisPosZ[static_cast<size_t>(k)];
    // SelectAxle finds the plane by its zero coordinate, so the one along the axle is cleared.
    if (axis >= 1 && axis <= 3) o[axis - 1] = 0;
  }
  SelectAxle(o[0], o[1], o[2]);
  for (int i = slots.first; i < slots.end; ++i) PolarOfPoint(i);
}

// Angles are not brought back under 2 pi; the sine and cosine of the rebuild do not need it.
void AddAngleToObject(int k, Real delta) {
  const SlotRange slots = ObjectSlots(k);
  for (int i = slots.first; i < slots.end; ++i)
    Scene.PointAngle[i] = RealToFloat(Scene.PointAngle[i] + delta);
}

void RecomputeObjectFromPolar(int k) {
  const SlotRange slots = ObjectSlots(k);
  // Whole groups of four: the last may reach into the first slots of the next
  // object, but never past the model's last point.
  if (slots.end > slots.first) {
    // Rounds the slot count up to a multiple of four: first 5 and end 11 are six slots, so
    // group_end is 5 + 8 - 1 = 12.
    const int group_end = slots.first + 4 * ((slots.end - slots.first + 3) / 4) - 1;
    RebuildPlanePairs(slots.first, std::min(group_end, Scene.PointCount - 1));
  }
  RedrawScene();
}

void RotateObjectMode() {
  const int k = Objects.CurrentObject;
  if (RefuseWithoutObject(k)) {
    KeepKeysUntilEscape();
    return;
  }
  int key = 0;
  do {
    key = Sys().ReadKey();
    if (key == '0') AddAngleToObject(k, +Scene.RotationStep);
    if (key == '9') AddAngleToObject(k, -Scene.RotationStep);
    RecomputeObjectFromPolar(k);
  } while (key != kKeyEscape);
}

}  // namespace orb
