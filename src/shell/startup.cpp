#include "shell/startup.h"

#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/point_table.h"
#include "platform/platform.h"
#include "shell/line_input.h"
#include "shell/mouse_interface.h"
#include "shell/mouse_navigation.h"
#include "shell/splash.h"
#include "shell/timer.h"
#include "transform/generators.h"
#include "transform/polar.h"
#include "transform/rotation.h"
#include "ui/file_menu.h"
#include "ui/menu.h"

namespace orb {

namespace {

constexpr int kRed = 4;
constexpr int kLightGreen = 10;

[[noreturn]] void EndProgram() {
  throw ProgramExit{0};
}

void ColourPrompt() {
  Graphics& g = Sys().screen.gfx;
  g.OutTextXY(1, 470, "color ?");
  if (std::optional<std::vector<int16_t>> typed = ReadIntegers(1)) {
    const int16_t c = (*typed)[0];
    if (c >= 0 && c <= 15) Scene.DrawColor = c;  // not one of the 16 colours: the old one stays
  }
  g.SetColor(Scene.DrawColor);
}

void AxleDepthDisplay() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text40);
  screen.text.WriteInt(Scene.AxleZ);
  screen.text.WriteLn();
  WaitHundredths(120);
  InitGraphics();
}

void RunCommand(unsigned char key) {
  switch (key) {
    case 'k':
      Scene.MoveDX = Scene.MoveStep;
      break;
    case 'j':
      Scene.MoveDX = Wrap16(-Scene.MoveStep);
      break;
    case 'i':
      Scene.MoveDY = Wrap16(-Scene.MoveStep);
      break;
    case 'm':
      Scene.MoveDY = Scene.MoveStep;
      break;
    case 'a':
      Scene.MoveDZ = Scene.MoveStep;
      break;
    case 'z':
      Scene.MoveDZ = Wrap16(-Scene.MoveStep);
      break;
    case kKeyEscape:
      AskToQuit(kRed, 220, 230);
      break;
    case '5':
      Scene.UseCurrentAxle = false;
      CalculateAngles();
      break;
    case '6':
    case '7':
    case '8':
      Scene.ActiveAxle = static_cast<int16_t>(key - '5');
      CalculateAngles();
      break;
    case '0':
      AddAngleToAll(+Scene.RotationStep);
      RecomputeFromPolar();
      break;
    case '9':
      AddAngleToAll(-Scene.RotationStep);
      RecomputeFromPolar();
      break;
    case '3':
      GenerateSurface();
      break;
    case '4':
      GenerateTerrain();
      break;
    case ';':
      FileMenu();
      DrawMenuBar();
      RedrawScene();
      break;
    case 'c':
      ColourPrompt();
      break;
    case 'v':
      AxleDepthDisplay();
      break;
    default:
      break;  // no command
  }
}

}  // namespace

void InitGraphics() {
  Sys().screen.InitGraph();
}

void RunProgram() {
  AllocatePointStore();
  Scene.UseCurrentAxle = false;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = -500;
  InitGraphics();
  Scene.VerticalX = 320;
  Scene.HorizonY = 220;
  Scene.Perspective = 500;
  Scene.DrawColor = 14;
  Scene.RotationStep = 0.1;
  Scene.PointCount = 1;
  Scene.MoveStep = 15;
  Scene.ActiveAxle = 2;
  Scene.ObjectMode = false;
  ShowSplashAndDemo();
  for (int i = 0; i < 4; ++i) Beep();
  FinishStartup();
  Sys().screen.gfx.SetViewPort(0, 21, 639, 479, true);
  MainLoop();
}

void FinishStartup() {
  Scene.PointCount = 1;
  Scene.UseCurrentAxle = false;
  Scene.MenuVisible = true;
  LoadMainFile();
  DrawMenuBar();
  MouseReset();
  MouseSetRatio(3, 3);
  MouseSetPosition(10, 40);
  Scene.MouseRotSpeed = 100;
  Scene.UseCurrentAxle = true;
  Scene.MoveAxleWithModel = true;
  Scene.MouseOn = true;
  Scene.DataDirDrive = 'c';
  Scene.DataDirPath = ":\\tp\\3dobjs\\";
}

void MainLoopPass() {
  if (Scene.LastKey == '1') EndProgram();
  MouseRead(Scene.MouseButtons, Scene.MouseX, Scene.MouseY);
  DrawCursor(Scene.MouseX, Scene.MouseY, kLightGreen);
  Loop.CursorX = Scene.MouseX;
  Loop.CursorY = Scene.MouseY;
  if (!Scene.MouseOn) {
    Scene.LastKey = static_cast<unsigned char>(Sys().ReadKey());
  } else if (Sys().KeyPressed()) {
    Scene.LastKey = static_cast<unsigned char>(Sys().ReadKey());
  } else {
    Scene.LastKey = '~';
  }
  const unsigned char key = Scene.LastKey;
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
  DrawCursor(Loop.CursorX, Loop.CursorY, 0);
  PollMouse();
}

void MainLoop() {
  for (;;) MainLoopPass();
}

}  // namespace orb
