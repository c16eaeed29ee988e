#include "shell/mouse_navigation.h"

#include "core/renderer.h"
#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/mouse_interface.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/entry_points.h"
#include "ui/menu.h"

namespace orb {

void CheckMenuBarClick() {
  int16_t b = 0, x = 0, y = 0;
  MouseRead(b, x, y);
  if (y >= 30 || b != 1) return;
  DrawMenuBar();
  if (const MenuOpener* opener = OpenerForZone(x)) opener->open();
}

void PollMouse() {
  if (!Scene.MouseOn) {
    RedrawScene();
    return;
  }
  MouseReadMotion(Scene.MouseX, Scene.MouseY);
  if (Scene.MouseX > 5 && Scene.MouseY > 5) {
    // A fresh reading of the buttons; its position is not kept.
    int16_t b = Scene.MouseButtons, x = 0, y = 0;
    MouseRead(b, x, y);
    Scene.MouseButtons = b;
  }
  CheckMenuBarClick();
  if (Scene.MouseButtons == 1) {
    const Real step = Scene.MouseRotSpeed != 0 ? static_cast<Real>(Scene.MouseX) / Scene.MouseRotSpeed : 0.0;
    // One conversion after a displacement; the rest of the drag turns its polar form,
    // so the rounding of the coordinates does not pile up pass after pass.  When the
    // axle prompt is left with Escape the next pass asks again.
    if (Scene.PointsMoved && CalculateAngles()) Scene.PointsMoved = false;
    AddAngleToAll(step);
    RecomputeFromPolar();
  }
  if (Scene.MouseButtons == 2) {
    Scene.MoveDX = Scene.MouseX;
    Scene.MoveDY = Scene.MouseY;
  }
  if (Scene.MouseButtons == 3) Scene.MoveDZ = Scene.MouseY;
  if (Scene.MouseButtons == 2 || Scene.MouseButtons == 3) RedrawScene();
}

}  // namespace orb
