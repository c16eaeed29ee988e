#include "core/renderer.h"

#include <algorithm>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "platform/platform.h"

namespace orb {

namespace {
constexpr int kBlue = 1;
constexpr int kLightBlue = 9;
constexpr int kYellow = 14;
}  // namespace

ScreenPoint ProjectPoint(int m) {
  const int perspective = Scene.Perspective;
  const int vx = Scene.VerticalX;
  const int hy = Scene.HorizonY;
  if (perspective <= 0) {
    // No eye distance: the points are drawn where they stand.
    return {Scene.PointX[m], Scene.PointY[m]};
  }
  const int dy = hy - Scene.PointY[m];
  const int dx = vx - Scene.PointX[m];
  int z = Scene.PointZ[m];
  if (z <= -perspective) z = -(perspective - 1);
  const Real scale = static_cast<Real>(z + perspective) / perspective;
  return {RealToScreen16(vx - dx / scale), RealToScreen16(hy - dy / scale)};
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

  for (int s = 1; s < Scene.PointCount && s <= kMaxPoints - 3; s += 4) {
    for (int c = 1; c <= 4; ++c) {
      ScreenPoint p = ProjectPoint(s + c - 1);
      Scene.QuadX[c] = p.x;
      Scene.QuadY[c] = p.y;
    }
    const auto& qx = Scene.QuadX;
    const auto& qy = Scene.QuadY;
    if (!Scene.TexturesOn) {
      g.Line(qx[1], qy[1], qx[2], qy[2]);
      g.Line(qx[2], qy[2], qx[3], qy[3]);
      g.Line(qx[3], qy[3], qx[4], qy[4]);
      g.Line(qx[1], qy[1], qx[4], qy[4]);
    } else {
      g.SetFillStyle(fill);
      fill = fill == kLightBlue ? kBlue : kLightBlue;
      const PolyPoint corners[4] = {{qx[1], qy[1]}, {qx[2], qy[2]}, {qx[3], qy[3]}, {qx[4], qy[4]}};
      g.FillPoly(corners, 4);
    }
  }

  Scene.MoveDX = 0;
  Scene.MoveDY = 0;
  Scene.MoveDZ = 0;
}

}  // namespace orb
