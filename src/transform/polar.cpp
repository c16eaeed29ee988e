/*
 * Chooses the axle and converts points to a radius and an angle about it. SelectAxle sets the
 * shared Axle, which ReadPlanePair and WritePlanePair use to pick the two coordinates that turn;
 * the third is left as it is. A conversion therefore needs SelectAxle first, and the axle must
 * stay the same until the points are rebuilt from their polar form.
 */
#include "transform/polar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/line_input.h"
#include "services/prompt_notice.h"
#include "services/timer.h"

namespace orb {

// The zero coordinate names the axle's direction: (100, 0, 50) gives plane 1 with pivot x = 100, z
// = 50. With several zeros the last test wins, so (0, 0, 0) gives plane 3; with none the former
// axle stays.
void SelectAxle(int16_t o1, int16_t o2, int16_t o3) {
  if (o1 == 0) {
    Axle.RotationPlane = 2;
    Axle.PivotA = o3;
    Axle.PivotB = o2;
  }
  if (o2 == 0) {
    Axle.RotationPlane = 1;
    Axle.PivotA = o1;
    Axle.PivotB = o3;
  }
  if (o3 == 0) {
    Axle.RotationPlane = 3;
    Axle.PivotA = o1;
    Axle.PivotB = o2;
  }
}

PlanePair ReadPlanePair(int i) {
  switch (Axle.RotationPlane) {
    case 1:
      return {static_cast<Real>(Scene.PointX[i]), static_cast<Real>(Scene.PointZ[i])};
    case 2:
      return {static_cast<Real>(Scene.PointZ[i]), static_cast<Real>(Scene.PointY[i])};
    case 3:
      return {static_cast<Real>(Scene.PointX[i]), static_cast<Real>(Scene.PointY[i])};
    default:
      return {};
  }
}

void WritePlanePair(int i, int16_t a, int16_t b) {
  switch (Axle.RotationPlane) {
    case 1:
      Scene.PointX[i] = a;
      Scene.PointZ[i] = b;
      break;
    case 2:
      Scene.PointZ[i] = a;
      Scene.PointY[i] = b;
      break;
    case 3:
      Scene.PointX[i] = a;
      Scene.PointY[i] = b;
      break;
    default:
      break;
  }
}

Real PolarAngle(Real u, Real v) {
  constexpr Real pi = std::numbers::pi;
  // Handled first because the quotient below divides by u; the pivot itself gets angle 0.
  if (u == 0) {
    if (v > 0) return pi / 2;
    if (v < 0) return 3 * pi / 2;
    return 0;
  }
  if (v == 0) return u > 0 ? 0 : pi;
  // The angle within a quarter turn, then placed by the signs: (-1, 1) gives pi - pi / 4.
  const Real t = std::atan(std::fabs(v) / std::fabs(u));
  if (u > 0 && v > 0) return t;
  if (u < 0 && v > 0) return pi - t;
  if (u < 0) return pi + t;
  return 2 * pi - t;
}

// With plane 1 and pivot (100, 50), a point at x = 103, z = 54 gets radius 5 and an angle of about
// 0.927.
void PolarOfPoint(int i) {
  const PlanePair p = ReadPlanePair(i);
  const Real u = p.a - Axle.PivotA;
  const Real v = p.b - Axle.PivotB;
  Scene.PointRadius[i] = static_cast<float>(std::sqrt(u * u + v * v));
  float angle = static_cast<float>(PolarAngle(u, v));
  // A float rounding of an angle just below 2 pi must not land on 2 pi itself.
  if (angle >= static_cast<float>(2 * std::numbers::pi))
    angle = std::nextafter(static_cast<float>(2 * std::numbers::pi), 0.0f);
  Scene.PointAngle[i] = angle;
}

bool AskAxlePoint(int16_t (&o)[3]) {
  // Asked again after a refused reply, so that what is typed next goes to the prompt.
  for (;;) {
    Sys().screen.gfx.OutTextXY(20, 450, " o(1),o(2),o(3) ");
    const IntegersReply reply = ReadIntegersReply(3, true);
    if (reply.escaped) return false;
    if (reply.values) {
      std::copy(reply.values->begin(), reply.values->end(), o);
      return true;
    }
    WriteRefusal(20, 435, reply.refusal + ": type three whole numbers, or Escape");
  }
}

// In object mode the range starts at the current object but still runs to the end of the model.
bool CalculateAngles() {
  int first = 1;
  if (Scene.ObjectMode) {
    const int k = Objects.CurrentObject;
    // With no object selected the conversion takes the whole model.
    if (k >= 1 && k <= Objects.ObjectCount) first = std::max<int>(1, Objects.ObjectStart[k]);
    Beep();
  }
  const int last = std::min<int>(Scene.PointCount, kMaxPoints);

  int16_t o[3];
  if (!Scene.UseCurrentAxle) {
    if (!AskAxlePoint(o)) return false;  // Escape: nothing is converted
  } else {
    o[0] = Scene.AxleX;
    o[1] = Scene.AxleY;
    o[2] = Scene.AxleZ;
    if (Scene.ActiveAxle >= 1 && Scene.ActiveAxle <= 3) o[Scene.ActiveAxle - 1] = 0;
  }
  SelectAxle(o[0], o[1], o[2]);
  for (int i = first; i <= last; ++i) PolarOfPoint(i);
  return true;
}

}  // namespace orb
