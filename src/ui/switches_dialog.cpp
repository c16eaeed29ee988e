/*
 * Lets the keyboard flip seven boolean scene settings on the 80-column text screen. Pointers to
 * the scene's flags supply the starting values. A loop then draws the rows, reads a key and
 * changes local values, so the scene keeps its old settings until Escape ends the loop. The flags
 * are stored after that, before graphics mode is set up again.
 */
#include "ui/switches_dialog.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "ui/menu.h"
#include "ui/row_list.h"

namespace orb {

namespace {

constexpr std::array<std::string_view, 7> kLabels = {
    "objects................",   "textures................", "visible menu.............",
    "current axle...........",   "moving current axle.....", "mouse on/off.............",
    "use configuration file...",
};

constexpr int kRows = static_cast<int>(kLabels.size());

// The switches in row order.
std::array<bool*, kRows> Switches() {
  // The order must match kLabels, since label and switch are paired by position alone.
  return {&Scene.ObjectMode,        &Scene.TexturesOn, &Scene.MenuVisible,  &Scene.UseCurrentAxle,
          &Scene.MoveAxleWithModel, &Scene.MouseOn,    &Scene.UseConfigFile};
}

}  // namespace

void SwitchesDialog() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  const std::array<bool*, kRows> switches = Switches();
  // Element 0 stays unused, so a row number indexes directly.
  std::array<uint8_t, kRows + 1> copy{};  // rows 1 to 7
  for (int r = 1; r <= kRows; ++r)
    copy[static_cast<size_t>(r)] = *switches[static_cast<size_t>(r - 1)] ? 1 : 0;
  screen.text.TextColor(kYellow);
  int16_t selection = 1;
  int key = 0;
  do {
    DrawRowList(kLabels, selection, RowHighlight{false, kYellow, kBrown},
                [&](TextScreen& t, int r) { t.WriteBool(copy[static_cast<size_t>(r)] != 0); });
    key = Sys().ReadKey();
    MoveMenuCursor(selection, selection, selection, selection, key);
    // The range check keeps the index inside copy.
    if ((key == '+' || key == ' ') && selection >= 1 && selection <= kRows) {
      uint8_t& flag = copy[static_cast<size_t>(selection)];
      flag = flag == 0 ? 1 : 0;
    }
  } while (key != kKeyEscape);
  for (int r = 1; r <= kRows; ++r) *switches[static_cast<size_t>(r - 1)] = copy[static_cast<size_t>(r)] != 0;
  InitGraphics();
}

}  // namespace orb
