/*
 * Puts the shared scene and the screen into their start-up state, then hands control to the main
 * loop. RunProgram allocates the point store and sets the view, runs the splash, and lets
 * FinishStartup load the model and set up menu and mouse before recovery and the main loop start.
 */
#include "shell/startup.h"

#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/profile_store.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/mouse_interface.h"
#include "services/timer.h"
#include "session/recovery.h"
#include "shell/main_loop.h"
#include "shell/open_model.h"
#include "shell/splash.h"
#include "ui/command_list.h"
#include "ui/menu.h"

namespace orb {

void RunProgram() {
  // Only the fields copied from it below go back to their defaults; the rest of Scene keeps its
  // values.
  static const SceneState first;  // the start-up values
  AllocatePointStore();
  Scene.UseCurrentAxle = false;
  Scene.AxleX = first.AxleX;
  Scene.AxleY = first.AxleY;
  Scene.AxleZ = first.AxleZ;
  InitGraphics();
  Scene.VerticalX = first.VerticalX;
  Scene.HorizonY = first.HorizonY;
  Scene.Perspective = first.Perspective;
  Scene.DrawColor = first.DrawColor;
  Scene.RotationStep = first.RotationStep;
  Scene.PointCount = 1;
  Scene.MoveStep = first.MoveStep;
  Scene.ActiveAxle = first.ActiveAxle;
  Scene.ObjectMode = false;
  ShowSplashAndDemo();
  AskAboutKeptWork();
  for (int i = 0; i < 4; ++i) Beep();
  // The files opened, for the file browser: the model named on the command line is one,
  // the default one is not.
  const auto follow = FileBrowser.follow_opened_files;
  if (follow != nullptr && Startup.ModelNamed) follow();
  FinishStartup();
  // Leaves rows 0 to 20 outside the clipped viewport, so scene drawing cannot touch the menu bar
  // there.
  Sys().screen.gfx.SetViewPort(0, 21, 639, 479, true);
  StartRecovery();
  if (follow != nullptr) follow();
  MainLoop();
}

void FinishStartup() {
  Scene.PointCount = 1;
  Scene.UseCurrentAxle = false;
  Scene.MenuVisible = true;
  LoadStartupModel();
  DrawMenuBar();
  MouseReset();
  MouseSetRatio(3, 3);
  MouseSetPosition(10, 40);
  Scene.MouseRotSpeed = 100;
  // Off while the model loads, on from here.
  Scene.UseCurrentAxle = true;
  Scene.MoveAxleWithModel = true;
  Scene.MouseOn = true;
  Scene.DataDirDrive = 'c';
  Scene.DataDirPath = ":\\tp\\3dobjs\\";
  CommandListMenu.CommandListSelection = 1;
  Profile.ProfileScale = 1;
}

}  // namespace orb
