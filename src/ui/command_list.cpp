/*
 * Draws a stepped list of twelve commands, lets the keys move a highlight through it and runs the
 * chosen command's function until Escape. The highlight lives in CommandListMenu, outside the
 * function, so the next opening starts where the last one ended. Each pass clears and redraws the
 * list, reads one key, wraps the selection into 1 to 12, runs the entry if asked and then draws
 * the menu bar again, since a command may leave another viewport behind.
 */
#include "ui/command_list.h"

#include <array>
#include <string_view>

#include "machine/colours.h"
#include "machine/keys.h"
#include "model/main_file.h"
#include "model/object_file.h"
#include "model/simple_object_maker.h"
#include "platform/platform.h"
#include "services/timer.h"
#include "transform/generators.h"
#include "ui/file_menu.h"
#include "ui/info_screens.h"
#include "ui/menu.h"
#include "ui/object_attributes.h"
#include "ui/paths_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/switches_dialog.h"

namespace orb {

namespace {

struct Command {
  std::string_view text;
  void (*run)();
};

// Selection n runs element n - 1; text and function share an element, so they move together when
// the order changes.
constexpr std::array<Command, 12> kCommands = {{
    {"saving main file", SaveMainFile},
    {"loading main file", LoadWholeModel},
    {"set name of main file", AskMainFileName},
    {"view attributes", SettingsDialog},
    {"make simple 3d-object", SimpleObjectMaker},
    {"view main file", CurrentFilesScreen},
    {"switcehs on/off", SwitchesDialog},
    {"informations for the objects", ObjectsOverview},
    {"loading object", LoadObjectFile},
    {"about", AboutScreen},
    {"others", PathsDialog},
    {"mesh", GenerateMesh},
}};

constexpr int kCount = static_cast<int>(kCommands.size());

// The staircase: entry n at (20 + 5n, 30n), the highlighted one twice as large and 20 further right.
void DrawEntries(int16_t selection) {
  Graphics& g = Sys().screen.gfx;
  for (int n = 1; n <= kCount; ++n) {
    const bool highlighted = n == selection;
    g.SetTextStyle(0, 0, highlighted ? 2 : 1);
    g.SetColor(highlighted ? kLightBlue : kMagenta);
    g.OutTextXY((highlighted ? 40 : 20) + 5 * n, 30 * n, kCommands[static_cast<size_t>(n - 1)].text);
  }
}

}  // namespace

void CommandList() {
  Graphics& g = Sys().screen.gfx;
  int16_t& selection = CommandListMenu.CommandListSelection;
  g.SetBkColor(kYellow);
  for (;;) {
    g.ClearViewPort();
    DrawEntries(selection);
    const int key = Sys().ReadKey();
    MoveMenuCursor(selection, selection, selection, selection, key);
    // Wrapping comes before the table is indexed: 13 becomes 1, and the initial 0, which
    // highlights no row, becomes 12 unless the key moves it to 1.
    if (selection < 1) selection = kCount;
    if (selection > kCount) selection = 1;
    if (key == '+' || key == ' ') kCommands[static_cast<size_t>(selection - 1)].run();
    DrawMenuBar();
    if (key == kKeyEscape) {
      Beep();
      DrawMenuBar();
      return;
    }
  }
}

}  // namespace orb
