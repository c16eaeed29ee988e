/*
 * Turns placed profile segments, two at a time, into flat quads of four points and writes them to
 * a named file. PlaneObjectMaker hands its settings and WritePlaneObjectFile to the shared
 * RunObjectMaker.
 */
#include "model/plane_object_maker.h"

#include "model/profile_store.h"
#include "model/simple_object_maker.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/line_input.h"
#include "services/numeric.h"

namespace orb {

std::vector<FilePoint> PlaneObjectPoints() {
  const ProfileStore& p = Profile;
  const int end = PlacedSlotsEnd();
  std::vector<FilePoint> points;
  for (int i = 1, q = 1; i < end; i += 4, ++q) {
    // A quad uses four slots and two segments: q = 2 starts at slot 5 and takes its level from
    // segment 3.
    const int first = 2 * q - 1;
    const int16_t level = Wrap16(p.ProfileBase[first] + p.ProfileHeight[first]);
    // With end at 7, the quad at slot 5 has no partner and uses slots 5, 6, 6, 5.
    const bool paired = i + 2 < end;
    const int third = paired ? i + 2 : i + 1;
    const int fourth = paired ? i + 3 : i;
    // The drawing's second coordinate becomes z, because y carries the level.
    for (int slot : {i, i + 1, third, fourth}) points.push_back({p.ProfileX[slot], level, p.ProfileY[slot]});
  }
  return points;
}

void WritePlaneObjectFile() {
  Screen& screen = Sys().screen;
  screen.TextMode(ScreenMode::Text80);
  screen.text.ClrScr();
  screen.text.WriteInt(Profile.ProfileCount);
  screen.text.WriteLn();
  screen.text.Write("name of file");
  screen.text.WriteLn();
  Profile.MakerFileName = ReadName();
  WriteMakerFile(PlaneObjectPoints());
  InitGraphics();
  DrawProfile();
}

void PlaneObjectMaker() {
  MakerKind kind;
  kind.pen_readout = false;
  kind.height_prompt = false;
  kind.base_prompt_in_text = true;
  kind.place_wait = 10;
  kind.write_file = WritePlaneObjectFile;
  RunObjectMaker(kind);
}

}  // namespace orb
