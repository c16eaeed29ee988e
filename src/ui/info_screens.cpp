/*
 * Puts up information texts that each wait for a key. They differ in what they leave behind:
 * AboutScreen draws in the current viewport and leaves its text there, CurrentFilesScreen goes
 * over to text mode and ends on a newly initialised graphics screen, and KeysScreen puts the
 * earlier screen back from copies.
 */
#include "ui/info_screens.h"

#include <memory>
#include <string>
#include <vector>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "ui/keys_table.h"

namespace orb {

void AboutScreen() {
  Graphics& g = Sys().screen.gfx;
  // Text positions count from the viewport's corner: with a viewport that starts at row 21, y 100
  // lands on screen row 121.
  g.ClearViewPort();
  g.SetTextStyle(0, 0, 1);
  g.SetColor(kBlue);
  g.OutTextXY(40, 100, "ORBITALISCOPE-3D version 0.71  -  a modeller of 3D quads");
  g.OutTextXY(40, 130, "written by the Quentavor programming team");
  g.OutTextXY(40, 143, "for VGA 640 x 480 in 16 colours, keyboard and mouse");
  g.OutTextXY(25, 166, "models turned on polar coordinates about an axle");
  g.OutTextXY(70, 200, "free to copy and to give away,");
  g.OutTextXY(70, 215, "as long as it stays whole and unchanged");
  Sys().ReadKey();
}

void CurrentFilesScreen() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  TextScreen& text = screen.text;
  text.ClrScr();
  text.Write(".........Current files............");
  text.WriteLn();
  text.WriteLn();
  text.Write("main file............");
  text.Write(Scene.MainFileName);
  text.WriteLn();
  Sys().ReadKey();
  InitGraphics();
}

void KeysScreen() {
  Screen& screen = Sys().screen;
  // Mode and both surfaces are copied before TextMode changes them; plain assignment then brings
  // them back, where InitGraphics would leave an empty graphics screen.
  const ScreenMode mode = screen.mode;
  const auto gfx = std::make_unique<Graphics>(screen.gfx);
  const auto text = std::make_unique<TextScreen>(screen.text);
  screen.TextMode(ScreenMode::Text80);
  // Into the cells, so that a full last row does not scroll the screen.
  const KeysScreenText grid = KeysScreenGrid();
  for (size_t r = 0; r < grid.size() && r < screen.text.cells.size(); ++r) {
    for (size_t c = 0; c < grid[r].size() && c < screen.text.cells[r].size(); ++c)
      screen.text.cells[r][c].ch = static_cast<unsigned char>(grid[r][c]);
  }
  // The key that closes it is taken whole: both codes of a function key.
  if (Sys().ReadKey() == kKeyFunctionPrefix) Sys().ReadKey();
  screen.mode = mode;
  screen.gfx = *gfx;
  screen.text = *text;
}

}  // namespace orb
