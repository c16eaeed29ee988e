/*
 * Shows two title screens, waits for Enter, then loads the start-up model and turns it about each
 * of the three axles in turn. Graphics must be up before anything is drawn. The loaded model is
 * turned in place, which is why FinishStartup loads it again.
 */
#include "shell/splash.h"

#include "core/scene_store.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/timer.h"
#include "shell/open_model.h"
#include "transform/polar.h"
#include "transform/rotation.h"

namespace orb {

void ShowSplashAndDemo() {
  Scene.DataDirDrive = 'c';
  Scene.DataDirPath = ":\\tp\\3dobjs\\";
  InitGraphics();
  Graphics& g = Sys().screen.gfx;

  g.SetBkColor(5);
  g.SetColor(14);
  g.SetTextStyle(0, 0, 4);
  g.OutTextXY(80, 150, "QUENTAVOR");
  g.SetTextStyle(0, 0, 2);
  g.SetColor(13);
  g.OutTextXY(120, 220, "  PRESENTS ");
  WaitHundredths(150);

  g.SetTextStyle(0, 0, 4);
  g.ClearDevice();
  g.SetBkColor(14);
  g.OutTextXY(20, 150, "ORBITALISCOPE 3D");
  g.OutTextXY(80, 200, "version 0.713");
  g.SetTextStyle(0, 0, 2);
  g.OutTextXY(50, 230, "3rd of August 2000");
  g.OutTextXY(70, 290, "press enter to continue");
  // Waits for Enter; what is typed before it is swallowed.
  ReadLine();
  WaitHundredths(150);

  LoadStartupModel();
  InitGraphics();

  Scene.UseCurrentAxle = true;
  Scene.AxleX = 320;
  Scene.AxleY = 240;
  Scene.AxleZ = 12;
  Sys().screen.gfx.SetColor(14);
  Scene.MenuVisible = false;
  for (int16_t axle = 1; axle <= 3; ++axle) {
    Scene.ActiveAxle = axle;
    // Converted once for each axle, after ActiveAxle is set; the steps then turn the polar form.
    CalculateAngles();
    Scene.RotationStep = 0.202;
    // 31 steps of 0.202 add up to 6.262, just under two pi, or nearly one full turn in radians.
    for (int step = 0; step < 31; ++step) {
      AddAngleToAll(+Scene.RotationStep);
      RecomputeFromPolar();
      Sys().screen.gfx.OutTextXY(20, 20, "demonstration");
      WaitHundredths(3);
    }
  }
}

}  // namespace orb
