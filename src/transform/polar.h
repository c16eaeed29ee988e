// The axle of rotation and the polar form of the points about it.
#pragma once

#include <cstdint>

#include "services/numeric.h"

namespace orb {

struct AxleState {
  // 0 none yet; 1 the x/z plane (axle parallel to y); 2 the z/y plane (parallel to x);
  // 3 the x/y plane (parallel to z).
  int16_t RotationPlane = 0;
  int16_t PivotA = 0;
  int16_t PivotB = 0;

  bool operator==(const AxleState&) const = default;
};

inline AxleState Axle;

struct PlanePair {
  Real a = 0;
  Real b = 0;
};

void SelectAxle(int16_t o1, int16_t o2, int16_t o3);
PlanePair ReadPlanePair(int i);
void WritePlanePair(int i, int16_t a, int16_t b);
void PolarOfPoint(int i);
// Angle of (u, v) in 0 <= angle < 2 pi, by the signs of u and v.
Real PolarAngle(Real u, Real v);
// False when the axle prompt was left with Escape: nothing is converted.
bool CalculateAngles();
// The prompt " o(1),o(2),o(3) " at (20, 450) and three whole numbers typed for
// the axle point; a reply that is not three 16-bit whole numbers is refused in a
// line above the prompt and the prompt asks again.  False when Escape ends it.
bool AskAxlePoint(int16_t (&o)[3]);

}  // namespace orb
