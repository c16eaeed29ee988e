#include "shell/open_model.h"

#include <filesystem>
#include <system_error>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "shell/splash.h"
#include "ui/file_menu.h"
#include "ui/menu.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

// A dropped file as the main file names it: relative to the current folder when it is in it.
std::string DroppedName(const std::string& path) {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return path;
  const fs::path parent = fs::path(path).parent_path();
  if (!fs::path(path).is_absolute() || parent.empty()) return path;
  if (fs::equivalent(parent, here, ec) && !ec) return fs::path(path).filename().string();
  return path;
}

}  // namespace

bool LoadStartupModel() {
  const std::string& path = Startup.ModelName;
  bool ok = false;
  if (!IsForeignModelName(path)) {
    AssignCapped(Scene.MainFileName, path, kMainFileNameCapacity);
    ok = LoadMainFile();
  } else {
    Scene.MainFileName = ForeignMainFileName(path);
    if (!Opening.StartupBytes && Opening.StartupError.empty()) {
      ForeignReply reply = ReadForeignModel({path});
      Opening.StartupError = reply.error;
      if (reply.error.empty()) {
        Opening.StartupBytes = std::move(reply.main_file);
        SayConvertedAs(path, Scene.MainFileName);
        SaySimplified(reply.simplified);
        Opening.StartupSimplified = reply.simplified;
      }
    }
    ok = LoadMainFileBytes(path, Opening.StartupBytes.value_or(Bytes{}), Opening.StartupError);
    // On the screen after each load: the last one's stays until the first key.
    if (ok) SaySimplified(Opening.StartupSimplified, false);
  }
  if (!ok && !Opening.StartupFailureSaid) {
    SayFailedOpen();
    Opening.StartupFailureSaid = true;
  }
  return ok;
}

void OpenDroppedFile(const std::string& path) {
  if (IsForeignModelName(path)) {
    // A cancel leaves the screen as it was, the scene with it.
    if (OpenForeignMainFile(path) == ForeignOpen::kCancelled) return;
  } else {
    const std::string before = Scene.MainFileName;
    Scene.MainFileName = DroppedName(path);
    bool loaded = false;
    try {
      loaded = LoadWholeModelWith(LoadMainFile);
    } catch (const ProgramExit&) {
      Scene.MainFileName = before;  // the copy of unsaved work keeps its name
      throw;
    }
    if (!loaded) {
      Scene.MainFileName = before;
      SayFailedOpen();
    }
  }
  DrawMenuBar();
  RedrawScene();
}

}  // namespace orb
