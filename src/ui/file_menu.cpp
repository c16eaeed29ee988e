/*
 * Shows the File menu and carries out its entries, above all the loading of a whole model in place
 * of the current one. Such a load is all or nothing: the point count is lowered first and put back
 * if the reading fails. LoadWholeModel picks the plain or the converting path by the file's path,
 * and both do the replacing through LoadWholeModelWith.
 */
#include "ui/file_menu.h"

#include <array>
#include <string_view>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/foreign_models.h"
#include "model/main_file.h"
#include "model/object_file.h"
#include "model/objects_file.h"
#include "platform/platform.h"
#include "services/graphics_mode.h"
#include "services/half_done.h"
#include "ui/info_screens.h"
#include "ui/menu.h"

namespace orb {

bool LoadWholeModelWith(const std::function<bool()>& load) {
  // The model is emptied only by a load that succeeds; a program ended in the
  // load (its key waits) leaves it whole for the copy of unsaved work.
  const HalfDoneWork half_done;
  const int16_t before = Scene.PointCount;
  Scene.ObjectMode = false;
  // Slot 0 counts too, so 1 means no points and a model of eight points has 9. On failure just
  // this count is put back, so `load` must leave the points alone until it is sure to succeed.
  Scene.PointCount = 1;
  try {
    if (load()) return true;
  } catch (const ProgramExit&) {
    Scene.PointCount = before;
    throw;
  }
  Scene.PointCount = before;
  return false;
}

ForeignOpen OpenForeignMainFile(const std::string& path) {
  const HalfDoneWork half_done;
  const ForeignReply reply = ReadForeignModel({path});
  if (reply.cancelled) return ForeignOpen::kCancelled;
  if (!LoadWholeModelWith([&] { return LoadMainFileBytes(path, reply.main_file, reply.error); })) {
    SayFailedOpen();
    return ForeignOpen::kFailed;
  }
  // The name changes after the load has succeeded, yet before the message, which reads it from
  // Scene.
  NameMainFile(ForeignMainFileName(path));
  SayConvertedAs(path, Scene.MainFileName, reply.simplified);
  return ForeignOpen::kOpened;
}

void LoadWholeModel() {
  const auto load = [] {
    const std::string path = MainFileReadPath();
    if (OpensAsForeignModel(path)) return OpenForeignMainFile(path) == ForeignOpen::kOpened;
    if (LoadWholeModelWith(LoadMainFile)) return true;
    SayFailedOpen();
    return false;
  };
  if (ReplacingLoad.Run)
    ReplacingLoad.Run(load);
  else
    load();
}

namespace {

// Numbered from 1 for RunEntry, whose cases must follow this order.
constexpr std::array<std::string_view, 9> kEntries = {
    "Save main file..........",
    "Load main file..........",
    "Set name of main file...",
    "Load object.............",
    "Save as.................",
    "Quit programme..........",
    "Save as objects",
    "Load objects",
    "About...",
};

void RunEntry(int n) {
  switch (n) {
    case 1:
      SaveMainFile();
      break;
    case 2:
      LoadWholeModel();
      break;
    case 3:
      AskMainFileName();
      break;
    case 4:
      LoadObjectFile();
      break;
    case 5:
      break;  // shown, does nothing
    case 6:
      AskToQuit(14, 230, 220);
      break;
    case 7:
      SaveObjectsFile();
      break;
    case 8:
      LoadObjectsFile();
      break;
    case 9:
      AboutScreen();
      break;
    default:
      break;
  }
}

}  // namespace

void FileMenu() {
  DropDownMenu(" File menu", kEntries, 15, RunEntry);
  InitGraphics();
  RedrawScene();
}

}  // namespace orb
