#include "transform/rotation.h"

#include <algorithm>
#include <cmath>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "transform/polar.h"

namespace orb {

namespace {

// The two plane coordinates of every slot as reals, before rounding.
Real PlaneA[kMaxPoints + 1];
Real PlaneB[kMaxPoints + 1];

}  // namespace

void AddAngleToAll(Real delta) {
  const int last = std::min<int>(Scene.PointCount, kMaxPoints);
  for (int i = 1; i <= last; ++i) Scene.PointAngle[i] = RealToFloat(Scene.PointAngle[i] + delta);
}

void RebuildPlanePairs(int first, int last) {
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
      return;
  }
  first = std::max(first, 1);
  last = std::min(last, kMaxPoints);
  const Real pivot_a = Axle.PivotA;
  const Real pivot_b = Axle.PivotB;
  const float* const radius = Scene.PointRadius.data();
  const float* const angle = Scene.PointAngle.data();
  bool small = true;  // every value below 2^30, so RealTo16 needs no checks
  for (int i = first; i <= last; ++i) {
    const Real r = radius[i];
    const Real t = angle[i];
    PlaneA[i] = pivot_a + r * std::cos(t);
    PlaneB[i] = pivot_b + r * std::sin(t);
    small = small && std::fabs(PlaneA[i]) < 0x1p30 && std::fabs(PlaneB[i]) < 0x1p30;
  }
  if (small) {
    for (int i = first; i <= last; ++i) {
      a[i] = static_cast<int16_t>(static_cast<int32_t>(RoundHalfEvenSmall(PlaneA[i])));
      b[i] = static_cast<int16_t>(static_cast<int32_t>(RoundHalfEvenSmall(PlaneB[i])));
    }
  } else {
    for (int i = first; i <= last; ++i) {
      a[i] = RealTo16(PlaneA[i]);
      b[i] = RealTo16(PlaneB[i]);
    }
  }
}

void RecomputeFromPolar() {
  // Whole groups of four from slot 1, each starting below PointCount - 1 and no later than MaxPoints - 3.
  const int first_past = std::min<int>(Scene.PointCount - 1, kMaxPoints - 2);
  const int last = first_past > 1 ? 4 * ((first_past - 2) / 4 + 1) : 0;
  RebuildPlanePairs(1, last);
  RedrawScene();
}

}  // namespace orb
