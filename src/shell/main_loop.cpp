#include "shell/main_loop.h"

#include <array>
#include <optional>
#include <string>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "machine/keys.h"
#include "model/point_table.h"
#include "platform/platform.h"
#include "services/cursor.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/mouse_interface.h"
#include "services/prompt_notice.h"
#include "services/timer.h"
#include "session/undo_history.h"
#include "shell/mouse_navigation.h"
#include "shell/open_model.h"
#include "shell/window_title.h"
#include "transform/generators.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/entry_points.h"
#include "ui/info_screens.h"
#include "ui/menu.h"

namespace orb {

namespace {

// LastKey after an undo and a redo: Ctrl+Z and Ctrl+Y as the keyboard spells them.
constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kCtrlY = 25;
constexpr unsigned char kCtrlO = kKeyCtrlO;

// This and the next five handlers only note the displacement; the redraw follows in MainLoopPass,
// after the handler returns.
void MoveRight() {
  Scene.MoveDX = Scene.MoveStep;
}
void MoveLeft() {
  Scene.MoveDX = Wrap16(-Scene.MoveStep);
}
void MoveUp() {
  Scene.MoveDY = Wrap16(-Scene.MoveStep);
}
void MoveDown() {
  Scene.MoveDY = Scene.MoveStep;
}
void MoveAway() {
  Scene.MoveDZ = Scene.MoveStep;
}
void MoveNearer() {
  Scene.MoveDZ = Wrap16(-Scene.MoveStep);
}

void QuitPrompt() {
  AskToQuit(kRed, 220, 230);
}

void AskForAxle() {
  Scene.UseCurrentAxle = false;
  CalculateAngles();
}

void ConvertAboutCurrentAxle() {
  // The keys 6, 7 and 8 give axles 1, 2 and 3. MainLoopPass has already set UseCurrentAxle for
  // them, the opposite of what AskForAxle does.
  Scene.ActiveAxle = static_cast<int16_t>(Scene.LastKey - '5');
  CalculateAngles();
}

void TurnForwards() {
  // The angles are changed first, as the recomputation works from the polar form.
  AddAngleToAll(+Scene.RotationStep);
  RecomputeFromPolar();
}

void TurnBackwards() {
  AddAngleToAll(-Scene.RotationStep);
  RecomputeFromPolar();
}

void ColourPrompt() {
  Graphics& g = Sys().screen.gfx;
  g.OutTextXY(1, 470, "color ?");
  const IntegersReply reply = ReadIntegersReply(1);
  // One number was asked for, so a reply with values has an element 0. A 16 passes as a whole
  // number but is refused here as no colour.
  if (reply.values && (*reply.values)[0] >= kBlack && (*reply.values)[0] <= kWhite) {
    Scene.DrawColor = (*reply.values)[0];
  } else {
    // Not one of the 16 colours: the old one stays.
    SayRefused(1, 440,
               (reply.values ? std::string("not a colour") : reply.refusal) + ": colours are 0 to 15");
  }
  g.SetColor(Scene.DrawColor);
}

void AxleDepthDisplay() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text40);
  screen.text.WriteInt(Scene.AxleZ);
  screen.text.WriteLn();
  // Leaves the text screen up for 1.2 seconds before graphics mode is set again.
  WaitHundredths(120);
  InitGraphics();
}

void WriteTurn() {
  if (ViewWriters.turn != nullptr) ViewWriters.turn();
}

void WriteDrawing() {
  if (ViewWriters.drawing != nullptr) ViewWriters.drawing();
}

struct Command {
  unsigned char key;
  void (*run)();
};

// The keys of the menus and dialogs come from their openers.
constexpr std::array<Command, 21> kCommands = {{
    {'k', MoveRight},
    {'j', MoveLeft},
    {'i', MoveUp},
    {'m', MoveDown},
    {'a', MoveAway},
    {'z', MoveNearer},
    {kKeyEscape, QuitPrompt},
    {'5', AskForAxle},
    {'6', ConvertAboutCurrentAxle},
    {'7', ConvertAboutCurrentAxle},
    {'8', ConvertAboutCurrentAxle},
    {'0', TurnForwards},
    {'9', TurnBackwards},
    {'3', GenerateSurface},
    {'4', GenerateTerrain},
    {'c', ColourPrompt},
    {'v', AxleDepthDisplay},
    {kScanShiftF11, WriteTurn},
    {kScanShiftF12, WriteDrawing},
    {kCtrlO, OpenWithFileBrowser},
    {kScanF1 + 9, KeysScreen},  // F10
}};

void RunCommand(unsigned char key) {
  // Openers are looked up first, so a key found there never reaches kCommands. A key in neither
  // table does nothing.
  if (const MenuOpener* opener = OpenerForKey(key)) {
    opener->open();
    if (opener->bar_and_redraw_after_key) {
      DrawMenuBar();
      RedrawScene();
    }
    return;
  }
  for (const Command& c : kCommands) {
    if (c.key == key) {
      c.run();
      return;
    }
  }
}

// A button held at the start of the pass or now: the mouse's reading for the rest
// of the pass is taken here.
bool ButtonsDown() {
  int16_t buttons = Scene.MouseButtons, x = 0, y = 0;
  if (buttons == 0) MouseRead(buttons, x, y);
  return buttons != 0;
}

[[noreturn]] void EndProgram() {
  throw ProgramExit{0};
}

}  // namespace

void MainLoopPass() {
  if (Scene.LastKey == '1') EndProgram();
  MouseRead(Scene.MouseButtons, Scene.MouseX, Scene.MouseY);
  DrawCursor(Scene.MouseX, Scene.MouseY, kLightGreen, Scene.DrawColor);
  Loop.CursorX = Scene.MouseX;
  Loop.CursorY = Scene.MouseY;
  // Between two commands: the undo and redo keys can come, and a file dropped
  // on the window, which is opened in place of a key.
  Sys().between_commands = true;
  std::optional<std::string> dropped = Sys().TakeDroppedFile();
  if (!dropped && !Scene.MouseOn && !Sys().WaitForKeyOrDrop()) dropped = Sys().TakeDroppedFile();
  int code = '~';
  if (!dropped && (!Scene.MouseOn || Sys().KeyPressed())) code = Sys().ReadKey();
  Sys().between_commands = false;
  if (IsHistoryKey(code)) {
    Scene.LastKey = code == kKeyUndo ? kCtrlZ : kCtrlY;
    if (code == kKeyUndo)
      UndoCommand();
    else
      RedoCommand();
    DrawCursor(Loop.CursorX, Loop.CursorY, kBlack, Scene.DrawColor);
    FollowWorkTitle();
    return;
  }
  Scene.LastKey = static_cast<unsigned char>(code);
  const unsigned char key = Scene.LastKey;
  // Only a key, a drop or a mouse button can change the work: the pass is a command.
  const bool command = key != '~' || dropped || !Scene.MouseOn || ButtonsDown();
  if (command) BeginCommand();
  if (key != '~' || dropped) ForgetRefusal();  // a refusal is said until the next key
  if (dropped) OpenDroppedFile(*dropped);
  if (key == '6' || key == '7' || key == '8') Scene.UseCurrentAxle = true;
  RunCommand(key);
  switch (Scene.LastKey) {
    case 'k':
    case 'j':
    case 'i':
    case 'm':
    case 'a':
    case 'z':
      RedrawScene();
      break;
    case 'r':
      Scene.UseCurrentAxle = false;
      break;
    case 'w':
      DrawMenuBar();
      break;
    case 'l':
      PointTable();
      break;
    default:
      break;
  }
  DrawCursor(Loop.CursorX, Loop.CursorY, kBlack, Scene.DrawColor);
  PollMouse();
  if (command) {
    EndCommand(key == '~' && !dropped ? Scene.MouseButtons : 0);
    FollowWorkTitle();
  } else {
    PassWithoutCommand();
  }
}

void MainLoop() {
  StartWindowTitle();
  for (;;) MainLoopPass();
}

}  // namespace orb
