/*
 * Turns the placed segments of the shared profile store into screen lines and saves points made
 * from them. Drawing takes its loop bound from the store's clamped count and passes each end
 * through the scale.
 */
#include "model/profile_store.h"

#include <algorithm>

#include "core/scene_store.h"
#include "model/file_io.h"
#include "platform/platform.h"

namespace orb {

int PlacedSlotsEnd() {
  // The ceiling is 201, the slot after segment 100; a count of 1 gives an empty loop.
  return std::clamp<int>(Profile.ProfileCount, 1, 2 * kProfileSegments + 1);
}

int ProfileToScreen(int v) {
  // Integer division drops the fraction: 7 at scale 2 gives 3.
  return Profile.ProfileScale == 0 ? v : v / Profile.ProfileScale;
}

void DrawProfileLine(int x1, int y1, int x2, int y2) {
  Sys().screen.gfx.Line(ProfileToScreen(x1), ProfileToScreen(y1), ProfileToScreen(x2), ProfileToScreen(y2));
}

void DrawProfile() {
  Graphics& g = Sys().screen.gfx;
  g.ClearViewPort();
  g.SetColor(Scene.DrawColor);
  for (int i = 1; i < PlacedSlotsEnd(); i += 2)
    DrawProfileLine(Profile.ProfileX[i], Profile.ProfileY[i], Profile.ProfileX[i + 1],
                    Profile.ProfileY[i + 1]);
}

void WriteMakerFile(const std::vector<FilePoint>& points) {
  const std::string& name = Profile.MakerFileName;
  const SaveResult saved = WriteFileAtomically(name, EncodeMainFile(points));
  if (!saved.ok()) ReportFileProblem(SaveFailureLines(name, saved));
}

}  // namespace orb
