/*
 * Asks for a file name and has the main file loader append that file's points, lending it
 * MainFileName, AppendStart and ObjectMode for the purpose. A model of another program is
 * converted to bytes first and then goes through the same kind of load. The object table gets its
 * entry only once the points are in, so a refused, cancelled or failed load adds no object. The
 * name is put back after the load whether it succeeded or not, AppendStart only when it did not.
 */
#include "model/object_file.h"

#include <algorithm>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "model/foreign_models.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/half_done.h"
#include "services/line_input.h"

namespace orb {

namespace {
constexpr int kBandLines = 5;
const char* const kBand = "                                   ";  // 35 blanks

void Refuse(const std::string& why) {
  Sys().screen.text.TextBackground(0);
  ReportFileProblem({why});
  Scene.ObjectMode = false;
  InitGraphics();
}
}  // namespace

void LoadObjectFile() {
  const HalfDoneWork half_done;
  Screen& screen = Sys().screen;
  TextScreen& text = screen.text;
  screen.TextMode(ScreenMode::Text80);
  Sys().ReadKey();
  text.ClrScr();
  text.TextBackground(1);
  for (int i = 0; i < kBandLines; ++i) {
    text.Write(kBand);
    text.WriteLn();
  }
  text.GotoXY(1, 1);
  text.Write("name of object ?");
  text.WriteLn();
  const std::string typed = ReadLine();

  if (Objects.ObjectCount >= kMaxObjects) {
    Refuse("the object table is full: " + std::to_string(kMaxObjects) + " objects");
    return;
  }
  // A model of another program is converted first, to fit the room left.
  const bool foreign = OpensAsForeignModel(typed);
  ForeignReply converted;
  if (foreign) {
    // PointCount - 1 slots are taken, so the rest is the room. The floor of 4 can exceed that
    // room; the load then refuses what would overfill the store.
    converted = ReadForeignModel({typed, std::max(4, kMaxPoints - (Scene.PointCount - 1))});
    if (converted.cancelled) {
      Scene.ObjectMode = false;
      InitGraphics();
      return;
    }
  }
  const int16_t kept_append_start = MainFile.AppendStart;
  // PointCount is the first free slot: with 8 points in slots 1 to 8 it is 9, and the new object
  // starts there.
  MainFile.AppendStart = Scene.PointCount;
  const std::string kept_name = Scene.MainFileName;
  AssignCapped(Scene.MainFileName, typed, kMainFileNameCapacity);
  Scene.ObjectMode = true;
  WriteFittedLines({typed});
  // The table grows only once the points are in.
  bool loaded = false;
  try {
    loaded = foreign ? LoadMainFileBytes(typed, converted.main_file, converted.error) : LoadMainFile();
  } catch (const ProgramExit&) {
    // Ended in the load's key waits: the name and the model as they were.
    Scene.MainFileName = kept_name;
    MainFile.AppendStart = kept_append_start;
    throw;
  }
  Scene.MainFileName = kept_name;
  if (!loaded) {
    MainFile.AppendStart = kept_append_start;
    SayFailedOpen();
    return;
  }
  SaySimplified(converted.simplified);
  const int o = ++Objects.ObjectCount;
  Objects.ObjectStart[o] = static_cast<uint16_t>(MainFile.AppendStart);
  Objects.AxisXOn[o] = 1;
  Objects.AxisYOn[o] = 1;
  Objects.AxisZOn[o] = 1;
  Objects.AxisPosX[o] = 320;
  Objects.AxisPosY[o] = 240;
  Objects.AxisPosZ[o] = 50;
}

}  // namespace orb
