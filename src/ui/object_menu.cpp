/*
 * Runs the Object menu, whose entries centre on the object numbered in Objects.CurrentObject.
 * SelectObject sets that number, and the angle calculation reads it together with the object's
 * current axis. The menu stays open between entries, so a user can select an object and then
 * calculate its angles in one visit; on Escape the screen is set up again and the scene redrawn.
 */
#include "ui/object_menu.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/prompt_notice.h"
#include "transform/object_move.h"
#include "transform/object_rotation.h"
#include "ui/menu.h"
#include "ui/object_attributes.h"

namespace orb {

namespace {

constexpr std::array<std::string_view, 5> kEntries = {
    "select object..........", "Calculate angles.......",  "rotate object..........",
    "Move object............", "Details.................",
};

void SelectObject() {
  Graphics& g = Sys().screen.gfx;
  // The fifth menu row lies at y = 225 (100 + 5 * 25), so the prompt at 240 and a refusal at 255
  // fall below the rows.
  g.OutTextXY(400, 225, std::to_string(Objects.CurrentObject));
  g.OutTextXY(120, 240, "current object ?");
  // The low 8 bits of the number; a reply that is not a whole number keeps the old object.
  const std::optional<int32_t> n = ReadWholeNumber();
  if (!n) {
    SayRefused(120, 255, "not a whole number: the object stays " + std::to_string(Objects.CurrentObject));
    return;
  }
  Objects.CurrentObject = static_cast<uint8_t>(static_cast<uint32_t>(*n) & 0xFFu);
  // A mismatch means bits were lost: 300 is stored as 44 and -1 as 255, and the user is told which
  // object was taken.
  if (Objects.CurrentObject != *n)
    SayRefused(
        120, 255,
        "object " + std::to_string(Objects.CurrentObject) + ": the low 8 bits of " + std::to_string(*n));
}

void CalculateCurrentObjectAngles() {
  const int k = Objects.CurrentObject;
  // Object 0 has no table entry to read, so axis 0 is passed for it.
  CalculateObjectAngles(k, k >= 1 ? Objects.CurrentAxis[static_cast<size_t>(k)] : uint8_t{0});
}

void RunEntry(int n) {
  ForgetRefusal();  // said until the next entry
  switch (n) {
    case 1:
      SelectObject();
      break;
    case 2:
      CalculateCurrentObjectAngles();
      break;
    case 3:
      RotateObjectMode();
      break;
    case 4:
      MoveObjectMode();
      break;
    case 5:
      ObjectAttributesDialog();
      break;
    default:
      break;
  }
}

}  // namespace

void ObjectMenu() {
  DropDownMenu(" Object menu", kEntries, 25, RunEntry);
  InitGraphics();
  Scene.LastKey = '~';  // the main loop finds no key of its own
  RedrawScene();
}

}  // namespace orb
