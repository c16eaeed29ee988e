#include "transform/rotation.h"

#include <algorithm>
#include <cmath>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "transform/polar.h"

namespace orb {

void AddAngleToAll(Real delta) {
  const int last = std::min<int>(Scene.PointCount, kMaxPoints);
  for (int i = 1; i <= last; ++i) Scene.PointAngle[i] = static_cast<float>(Scene.PointAngle[i] + delta);
}

void RecomputeFromPolar() {
  int16_t* a = nullptr;  // the two plane coordinates, as WritePlanePair writes them
  int16_t* b = nullptr;
  switch (Axle.RotationPlane) {
    case 1:
      a = Scene.PointX.data();
      b = Scene.PointZ.data();
      break;
    case 2:
      a = Scene.PointZ.data();
      b = Scene.PointY.data();
      break;
    case 3:
      a = Scene.PointX.data();
      b = Scene.PointY.data();
      break;
    default:
      break;
  }
  // Whole groups of four from slot 1, each starting below PointCount - 1 and no later than MaxPoints - 3.
  const int first_past = std::min<int>(Scene.PointCount - 1, kMaxPoints - 2);
  const int last = first_past > 1 ? 4 * ((first_past - 2) / 4 + 1) : 0;
  if (a != nullptr) {
    const Real pivot_a = Axle.PivotA;
    const Real pivot_b = Axle.PivotB;
    const float* const radius = Scene.PointRadius.data();
    const float* const angle = Scene.PointAngle.data();
    for (int i = 1; i <= last; ++i) {
      const Real r = radius[i];
      const Real t = angle[i];
      a[i] = RealTo16(pivot_a + r * std::cos(t));
      b[i] = RealTo16(pivot_b + r * std::sin(t));
    }
  }
  RedrawScene();
}

}  // namespace orb
