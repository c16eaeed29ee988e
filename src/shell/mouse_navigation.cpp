#include "shell/mouse_navigation.h"

#include "core/renderer.h"
#include "core/scene_store.h"
#include "platform/platform.h"
#include "shell/mouse_interface.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/file_menu.h"
#include "ui/menu.h"

namespace orb {

void DrawCursor(int x, int y, int colour) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(colour);
  g.Line(x, y, x + 6, y + 10);
  g.Line(x, y, x - 6, y + 10);
  g.Line(x + 6, y + 10, x - 6, y + 10);
  g.SetColor(Scene.DrawColor);
}

void CheckMenuBarClick() {
  int16_t b = 0, x = 0, y = 0;
  MouseRead(b, x, y);
  if (y >= 30 || b != 1) return;
  DrawMenuBar();
  if (x < 93) {
    FileMenu();
  }
  // The Edit menu (93..185), the settings dialog (186..381) and the Object menu
  // (382..476) open from their own zones once they exist; 477 onwards opens nothing.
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
    if (Scene.PointsMoved) CalculateAngles();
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
