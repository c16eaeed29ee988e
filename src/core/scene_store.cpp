/*
 * Zeroes the point arrays in place, leaving PointCount and view state alone.
 */
#include "core/scene_store.h"

namespace orb {

void AllocatePointStore() {
  Scene.PointAngle.fill(0.0f);
  Scene.PointRadius.fill(0.0f);
  Scene.PointX.fill(0);
  Scene.PointY.fill(0);
  Scene.PointZ.fill(0);
}

}  // namespace orb
