#include "shell/open_model.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "machine/colours.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "services/half_done.h"
#include "services/prompt_notice.h"
#include "services/terminal_text.h"
#include "session/recovery.h"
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
  // equivalent compares the folders themselves and not their spelling, so a path through a
  // symbolic link still gives the short name. On an error the full path is kept.
  if (fs::equivalent(parent, here, ec) && !ec) return fs::path(path).filename().string();
  return path;
}

}  // namespace

bool LoadStartupModel() {
  const std::string& path = Startup.ModelName;
  // Start-up loads the model twice: a failure is shown on the screen at the first only.
  LoadReport.Quiet = Opening.StartupFailureSaid;
  bool ok = false;
  if (!Opening.StartupForeign) Opening.StartupForeign = OpensAsForeignModel(path);
  if (!*Opening.StartupForeign) {
    AssignCapped(Scene.MainFileName, path, kMainFileNameCapacity);
    ok = LoadMainFile();
  } else {
    NameMainFile(ForeignMainFileName(path));
    const bool first = !Opening.StartupBytes && Opening.StartupError.empty();
    if (first) {
      ForeignReply reply = ReadForeignModel({path});
      Opening.StartupError = reply.error;
      if (reply.error.empty()) {
        Opening.StartupBytes = std::move(reply.main_file);
        Opening.StartupSimplified = reply.simplified;
      }
    }
    ok = LoadMainFileBytes(path, Opening.StartupBytes.value_or(Bytes{}), Opening.StartupError);
    // Said on stderr once; on the screen after each load: the last one's stays until the first key.
    if (ok) SayConvertedAs(path, Scene.MainFileName, Opening.StartupSimplified, first);
  }
  LoadReport.Quiet = false;
  if (!ok && !Opening.StartupFailureSaid) {
    SayFailedOpen();
    Opening.StartupFailureSaid = true;
  }
  return ok;
}

bool AskToReplaceUnsavedWork(const std::string& other) {
  if (!WorkUnsaved()) return true;
  Screen& screen = Sys().screen;
  if (screen.mode != ScreenMode::Graphics) return true;
  // The question over the foot of the screen, which is as it was again after a no.
  const Graphics before = screen.gfx;
  Graphics& g = screen.gfx;
  g.SetViewPort(0, 0, kScreenWidth - 1, kScreenHeight - 1, true);
  g.SetTextStyle(0, 0, 1);
  const std::string name = fs::path(MainFileWritePath()).filename().string();
  const std::string question = EscapeForTerminal(name.empty() ? "(standard output)" : name) +
                               " has unsaved changes: open " +
                               EscapeForTerminal(fs::path(other).filename().string()) + " instead? (y/n)";
  const std::vector<std::string> rows = FitLines({question}, kScreenWidth / 8 - 1);
  const int top = kScreenHeight - 10 * static_cast<int>(rows.size()) - 2;
  g.SetFillStyle(kBlack);
  g.Bar(0, top - 2, kScreenWidth - 1, kScreenHeight - 1);
  g.SetColor(kYellow);
  for (size_t i = 0; i < rows.size(); ++i) g.OutTextXY(4, top + 10 * static_cast<int>(i), rows[i]);
  int key = Sys().ReadKey();
  if (key == 0) Sys().ReadKey();  // the second code of a function key
  screen.gfx = before;
  return key == 'y' || key == 'Y';
}

void OpenDroppedFile(const std::string& path) {
  const bool foreign = OpensAsForeignModel(path);
  // What the page made of a file of the program's own goes: the file is read as it is.
  if (!foreign && ForeignModels.forget) ForeignModels.forget(path);
  // Another model in place of unsaved work only when the user says so; a no forgets the drop.
  if (!AskToReplaceUnsavedWork(path)) {
    if (ForeignModels.forget) ForeignModels.forget(path);
    return;
  }
  const HalfDoneWork half_done;
  if (foreign) {
    // A cancel leaves the screen as it was, the scene with it.
    if (OpenForeignMainFile(path) == ForeignOpen::kCancelled) return;
  } else {
    const std::string before = Scene.MainFileName;
    const MainFileState before_file = MainFile;
    NameMainFile(DroppedName(path));
    bool loaded = false;
    try {
      loaded = LoadWholeModelWith(LoadMainFile);
    } catch (const ProgramExit&) {
      Scene.MainFileName = before;  // the copy of unsaved work keeps its name
      MainFile = before_file;
      throw;
    }
    if (!loaded) {
      Scene.MainFileName = before;
      MainFile = before_file;
      SayFailedOpen();
    }
  }
  DrawMenuBar();
  RedrawScene();
}

void OpenWithFileBrowser() {
  if (FileBrowser.browse == nullptr) {
    SayRefused(1, 440, "Ctrl+O: the page's Open button opens a file here");
    return;
  }
  const std::optional<std::string> chosen = FileBrowser.browse();
  if (chosen) OpenDroppedFile(*chosen);
}

}  // namespace orb
