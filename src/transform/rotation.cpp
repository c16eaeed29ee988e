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
  for (int q = 1; q < Scene.PointCount - 1 && q + 3 <= kMaxPoints; q += 4) {
    for (int i = q; i < q + 4; ++i) {
      const Real r = Scene.PointRadius[i];
      const Real angle = Scene.PointAngle[i];
      const Real a = Axle.PivotA + r * std::cos(angle);
      const Real b = Axle.PivotB + r * std::sin(angle);
      WritePlanePair(i, RealTo16(a), RealTo16(b));
    }
  }
  RedrawScene();
}

}  // namespace orb
