#include "ui/edit_menu.h"

#include <array>
#include <string_view>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/plane_object_maker.h"
#include "model/point_editor.h"
#include "model/simple_object_maker.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "ui/menu.h"

namespace orb {

namespace {

constexpr std::array<std::string_view, 4> kEntries = {
    "New simple object.......",
    "Edit object.............",
    "Plane object...........",
    "New complex object......",
};

void RunEntry(int n) {
  switch (n) {
    case 1:
      SimpleObjectMaker();
      break;
    case 2:
      PointEditor();
      break;
    case 3:
      PlaneObjectMaker();
      break;
    default:
      break;  // "New complex object": shown, does nothing
  }
}

}  // namespace

void EditMenu() {
  DropDownMenu(" EDIT MENU ", kEntries, 25, RunEntry);
  // The whole screen stays the viewport, without the menu bar, until the bar is drawn again.
  InitGraphics();
  Sys().screen.gfx.SetColor(Scene.DrawColor);
  RedrawScene();
}

}  // namespace orb
