/*
 * Asks for the data directory's drive and path and keeps them in Scene. PathsDialog is a one-entry
 * list in graphics mode; it calls PathsPrompt, which switches to the text screen, asks, and
 * returns to graphics mode.
 */
#include "ui/paths_dialog.h"

#include <cstdint>
#include <string>

#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/timer.h"
#include "ui/menu.h"

namespace orb {

void PathsDialog() {
  Graphics& g = Sys().screen.gfx;
  InitGraphics();
  int16_t selection = 1;
  g.SetTextStyle(0, 0, 1);
  int key = 0;
  do {
    g.SetColor(selection == 1 ? kLightBlue : kYellow);
    g.OutTextXY(20, 25, "select paths");
    g.SetBkColor(kBlack);
    key = Sys().ReadKey();
    MoveMenuCursor(selection, selection, selection, selection, key);
    if (key == '+' || key == ' ') {
      g.SetColor(kRed);
      // The cursor has no limits here, so the prompt opens just while the selection stands on 1.
      if (selection == 1) PathsPrompt();
      Beep();
    }
  } while (key != kKeyEscape);
  InitGraphics();
}

void PathsPrompt() {
  Screen& screen = Sys().screen;
  TextScreen& text = screen.text;
  screen.TextMode(ScreenMode::Text80);
  for (;;) {
    text.ClrScr();
    text.Write("enter drive letter (a/b/c..) ");
    text.WriteLn();
    const char drive = static_cast<char>(Sys().ReadKey());
    text.Write("enter path to this directory (examp. :\\tp\\bin\\3dobjs\\) ");
    text.WriteLn();
    std::string path;
    // The capped path is the one echoed below, so the user confirms the same text that is stored.
    AssignCapped(path, ReadLine(), kPathCapacity);
    text.WriteChar(static_cast<unsigned char>(drive));
    text.Write(path);
    text.WriteLn();
    int answer = 0;
    do {
      text.Write(" Are you shure ? y/n/Cancel ");
      text.WriteLn();
      answer = Sys().ReadKey();
    } while (answer != 'y' && answer != 'n' && answer != 'c');
    if (answer == 'y') {
      Scene.DataDirDrive = drive;
      Scene.DataDirPath = path;
    }
    // "n" asks everything again, "c" leaves with the old directory, "y" leaves with the new one.
    if (answer != 'n') break;
  }
  InitGraphics();
}

}  // namespace orb
