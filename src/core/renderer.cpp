/*
 * Turns the stored points into screen positions and redraws the model as quads. A redraw clears
 * the screen or viewport, adds the pending displacement to the stored coordinates for good, and
 * only then projects them, so the picture shows the moved model. Each quad takes four consecutive
 * slots, drawn as an outline or a filled polygon. The displacement is shared state in Scene: it is
 * set elsewhere, used up here and zeroed at the end.
 */
#include "core/renderer.h"

#include <algorithm>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "platform/platform.h"
#include "services/prompt_notice.h"

namespace orb {

namespace {

// c - d / scale, rounded half to even and held within the 16-bit range.  With
// |c| <= 2^15, |d| <= 2^16 and scale >= 1 / 32767 the value stays far below 2^51.
inline int16_t ScreenCoordinate(int c, int d, Real scale) {
  Real v = RoundHalfEvenSmall(c - d / scale);
  // Held in range before the cast, because converting an out-of-range floating value to int16_t is
  // undefined.
  v = std::min(std::max(v, -32768.0), 32767.0);
  return static_cast<int16_t>(v);
}

// The scale of depth z for an eye distance perspective > 0; a point at or behind
// the eye is taken one unit in front of it.
inline Real DepthScale(int z, int perspective) {
  // Keeps z + perspective at 1 or more, so the scale is never zero or negative. With perspective
  // 500, z = 500 gives 2, and z = -600 becomes -499 and gives 1/500.
  z = std::max(z, 1 - perspective);
  return static_cast<Real>(z + perspective) / perspective;
}
}  // namespace

ScreenPoint ProjectPoint(int m) {
  const int perspective = Scene.Perspective;
  const int vx = Scene.VerticalX;
  const int hy = Scene.HorizonY;
  if (perspective <= 0) {
    // No eye distance: the points are drawn where they stand.
    return {Scene.PointX[m], Scene.PointY[m]};
  }
  const Real scale = DepthScale(Scene.PointZ[m], perspective);
  // Passing vx - x makes the result vx + (x - vx) / scale: with vx 320, x 820 and scale 2 it is
  // 570.
  return {ScreenCoordinate(vx, vx - Scene.PointX[m], scale),
          ScreenCoordinate(hy, hy - Scene.PointY[m], scale)};
}

// The loop below is vectorised; where the processor has them, in 256-bit vectors.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void ProjectPoints(int first, int last, int16_t* xs, int16_t* ys) {
  const int perspective = Scene.Perspective;
  const int vx = Scene.VerticalX;
  const int hy = Scene.HorizonY;
  const int16_t* const px = Scene.PointX.data();
  const int16_t* const py = Scene.PointY.data();
  const int16_t* const pz = Scene.PointZ.data();
  const int n = last - first + 1;
  if (perspective <= 0) {
    for (int i = 0; i < n; ++i) {
      xs[i] = px[first + i];
      ys[i] = py[first + i];
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Real scale = DepthScale(pz[first + i], perspective);
    xs[i] = ScreenCoordinate(vx, vx - px[first + i], scale);
    ys[i] = ScreenCoordinate(hy, hy - py[first + i], scale);
  }
}

int QuadCount() {
  // The cap keeps 4 * quads within kMaxPoints: 2998 gives 750 quads, ending at slot 3000. A
  // PointCount of 9, eight points, gives 7 / 4 + 1 = 2.
  const int first_past = std::min<int>(Scene.PointCount, kMaxPoints - 2);
  return first_past > 1 ? (first_past - 2) / 4 + 1 : 0;
}

void RedrawScene() {
  ++Renderer.Redraws;
  Graphics& g = Sys().screen.gfx;
  g.SetFillStyle(kYellow);
  int fill = kBlue;

  if (Scene.MenuVisible) {
    g.ClearViewPort();
  } else {
    g.ClearDevice();
  }
  g.SetBkColor(0);

  const bool moving = Scene.MoveDX != 0 || Scene.MoveDY != 0 || Scene.MoveDZ != 0;
  if (Scene.MoveAxleWithModel) {
    Scene.AxleX = Wrap16(Scene.AxleX + Scene.MoveDX);
    Scene.AxleY = Wrap16(Scene.AxleY + Scene.MoveDY);
    Scene.AxleZ = Wrap16(Scene.AxleZ + Scene.MoveDZ);
  }
  if (moving) {
    const int last = std::min<int>(Scene.PointCount, kMaxPoints);
    for (int i = 1; i <= last; ++i) {
      Scene.PointX[i] = Wrap16(Scene.PointX[i] + Scene.MoveDX);
      Scene.PointY[i] = Wrap16(Scene.PointY[i] + Scene.MoveDY);
      Scene.PointZ[i] = Wrap16(Scene.PointZ[i] + Scene.MoveDZ);
    }
    if (last >= 1) Scene.PointsMoved = true;
  }
  if (Scene.MoveAxleWithModel) {
    for (int k = 1; k <= Objects.ObjectCount; ++k) {
      Objects.AxisPosX[k] = Wrap16(Objects.AxisPosX[k] + Scene.MoveDX);
      Objects.AxisPosY[k] = Wrap16(Objects.AxisPosY[k] + Scene.MoveDY);
      Objects.AxisPosZ[k] = Wrap16(Objects.AxisPosZ[k] + Scene.MoveDZ);
    }
  }

  const int quads = QuadCount();
  int16_t xs[kMaxPoints];
  int16_t ys[kMaxPoints];
  ProjectPoints(1, 4 * quads, xs, ys);
  for (int q = 0; q < quads; ++q) {
    const int16_t* const x = xs + 4 * q;
    const int16_t* const y = ys + 4 * q;
    if (!Scene.TexturesOn) {
      g.Line(x[0], y[0], x[1], y[1]);
      g.Line(x[1], y[1], x[2], y[2]);
      g.Line(x[2], y[2], x[3], y[3]);
      g.Line(x[0], y[0], x[3], y[3]);
    } else {
      g.SetFillStyle(fill);
      // The colours restart at blue on each redraw, so a quad keeps its colour from one redraw to
      // the next while its index stays the same.
      fill = fill == kLightBlue ? kBlue : kLightBlue;
      const PolyPoint corners[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
      g.FillPoly(corners, 4);
    }
  }
  if (quads > 0) {
    for (int c = 1; c <= 4; ++c) {
      // QuadX counts from 1 but xs from 0: with two quads, corner 1 comes from xs[4], which is
      // slot 5.
      Scene.QuadX[c] = xs[4 * (quads - 1) + c - 1];
      Scene.QuadY[c] = ys[4 * (quads - 1) + c - 1];
    }
  }

  // Cleared only after the axle, points and object axes have all used it; otherwise the next
  // redraw would move them again.
  Scene.MoveDX = 0;
  Scene.MoveDY = 0;
  Scene.MoveDZ = 0;
  ShowKeptRefusal();
}

}  // namespace orb
