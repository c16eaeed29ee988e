/*
 * Shows two plain information screens, one in graphics mode and one in text mode, each held up by
 * a wait for a key.
 */
#include "ui/info_screens.h"

#include "core/scene_store.h"
#include "machine/colours.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"

namespace orb {

void AboutScreen() {
  Graphics& g = Sys().screen.gfx;
  // Clears just the current viewport, so a menu bar outside it stays.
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
  // The command list goes on drawing in graphics mode, so the text mode set above has to be left
  // before returning.
  InitGraphics();
}

}  // namespace orb
