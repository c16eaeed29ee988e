/*
 * Supplies the menu bar, the quit question, the cursor keys and the drop-down loop that other
 * menus build on. DropDownMenu owns a selection for one opening, moves it with MoveMenuCursor and
 * calls the given action inside its loop, so an action returns to the still open menu.
 */
#include "ui/menu.h"

#include <array>

#include "core/scene_store.h"
#include "platform/platform.h"

namespace orb {

namespace {
constexpr int kCellWidth = 92;
constexpr std::array<std::string_view, 5> kLabels = {"FILE-F1", "EDIT-F2", "VIEW-F3", "Attrib.-F4",
                                                     "OBJECTS-F5"};
}  // namespace

void DrawMenuBar() {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(13);
  g.SetViewPort(0, 0, 639, 479, true);
  for (int y = 0; y <= 20; ++y) g.Line(0, y, 639, y);
  g.SetColor(15);
  g.Rectangle(0, 0, 639, 20);
  for (int i = 0; i <= 7; ++i) g.Line(kCellWidth * i, 0, kCellWidth * i, 20);
  for (size_t i = 0; i < kLabels.size(); ++i)
    g.OutTextXY(kCellWidth * static_cast<int>(i) + 3, 10, kLabels[i]);
  g.SetColor(Scene.DrawColor);
  g.SetViewPort(0, 21, 639, 479, true);
}

void AskToQuit(int colour, int quit_x, int quit_y) {
  Graphics& g = Sys().screen.gfx;
  g.SetColor(colour);
  g.Bar(100, 180, 450, 260);
  g.OutTextXY(100, 200, "You will lose any unsaved informations ?");
  g.OutTextXY(quit_x, quit_y, " Quit ?  y/n");
  Scene.LastKey = static_cast<unsigned char>(Sys().ReadKey());
  if (Scene.LastKey == 'y') throw ProgramExit{0};
  g.Bar(100, 180, 450, 260);
}

// The menus here pass one variable four times, which makes "i" and "j" step back and "m" and "k"
// step forward. No limit is applied, so wrapping or range checks are the caller's job.
void MoveMenuCursor(int16_t& up, int16_t& down, int16_t& left, int16_t& right, int key) {
  switch (key) {
    case 'i':
      up = static_cast<int16_t>(up - 1);
      break;
    case 'm':
      down = static_cast<int16_t>(down + 1);
      break;
    case 'j':
      left = static_cast<int16_t>(left - 1);
      break;
    case 'k':
      right = static_cast<int16_t>(right + 1);
      break;
    default:
      break;
  }
}

void DropDownMenu(std::string_view title, std::span<const std::string_view> entries, int step,
                  const std::function<void(int)>& action) {
  Graphics& g = Sys().screen.gfx;
  int16_t selection = 1;
  g.SetTextStyle(0, 0, 1);
  g.SetFillStyle(4);
  g.SetColor(14);
  g.Bar(90, 90, 450, 300);
  g.OutTextXY(120, 105, title);
  for (;;) {
    for (size_t n = 1; n <= entries.size(); ++n) {
      g.SetColor(static_cast<int>(n) == selection ? 1 : 14);
      g.OutTextXY(100, 100 + step * static_cast<int>(n), entries[n - 1]);
    }
    g.SetBkColor(0);
    const int key = Sys().ReadKey();
    MoveMenuCursor(selection, selection, selection, selection, key);
    if (key == '+' || key == ' ') {
      g.SetColor(1);
      // The selection can run past either end ("i" on entry 1 gives 0); no row is then
      // highlighted, and this check keeps the action from running.
      if (selection >= 1 && selection <= static_cast<int>(entries.size())) action(selection);
    }
    if (key == kKeyEscape) return;
  }
}

}  // namespace orb
