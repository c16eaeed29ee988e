/*
 * Shifts the stored coordinates of one object and redraws, either once through MoveObject or key
 * by key in MoveObjectMode. Only x, y and z change here: the polar radius and angle of the points
 * keep their old values, so they must be calculated again before a rotation.
 */
#include "transform/object_move.h"

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/move_keys.h"
#include "services/numeric.h"
#include "transform/object_range.h"
#include "transform/texture_fill.h"

namespace orb {

// A k that names no object gives an empty slot range, so nothing moves.
void MoveObject(int k, int16_t dx, int16_t dy, int16_t dz) {
  const SlotRange slots = ObjectSlots(k);
  for (int i = slots.first; i < slots.end; ++i) {
    Scene.PointX[i] = Wrap16(Scene.PointX[i] + dx);
    Scene.PointY[i] = Wrap16(Scene.PointY[i] + dy);
    Scene.PointZ[i] = Wrap16(Scene.PointZ[i] + dz);
  }
}

void MoveObjectMode() {
  const int k = Objects.CurrentObject;
  if (RefuseWithoutObject(k)) {
    KeepKeysUntilEscape();
    return;
  }
  int key = 0;
  do {
    key = Sys().ReadKey();
    if (const std::optional<MoveKeyStep> d = MoveKeyDisplacement(key, Scene.MoveStep))
      MoveObject(k, d->dx, d->dy, d->dz);
    RedrawScene();
    Sys().screen.gfx.OutTextXY(100, 150, " MOVEING OBJECT  ");
  } while (key != kKeyEscape);
}

void RedrawThroughObject(int k) {
  if (!NamesObject(k)) return;
  const int end = ObjectEnd(k);
  Graphics& g = Sys().screen.gfx;
  // Quads are counted from slot 1, not from the object's start. With end = 7 the quads at 1 and 5
  // are drawn, the second reading slots 5 to 8; the other test keeps those reads inside the store.
  for (int q = 1; q < end && q + 3 <= kMaxPoints; q += 4) {
    for (int c = 1; c <= 4; ++c) {
      const ScreenPoint p = ProjectPoint(q + c - 1);
      Scene.QuadX[c] = p.x;
      Scene.QuadY[c] = p.y;
    }
    const auto& qx = Scene.QuadX;
    const auto& qy = Scene.QuadY;
    g.Line(qx[1], qy[1], qx[2], qy[2]);
    g.Line(qx[2], qy[2], qx[3], qy[3]);
    g.Line(qx[3], qy[3], qx[4], qy[4]);
    g.Line(qx[1], qy[1], qx[4], qy[4]);
    if (Scene.TexturesOn) TextureFillQuad(50, 50);
  }
}

}  // namespace orb
