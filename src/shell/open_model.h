// Opening a model however it comes (named at start-up, dropped on the window):
// the program's own files as they are, a model of another program converted in
// memory as convert writes it, under a main file name of its own.
#pragma once

#include <optional>
#include <string>

#include "model/file_io.h"
#include "model/foreign_models.h"

namespace orb {

struct OpeningState {
  // The start-up model of another program, converted once for both loads of
  // start-up; its error when it could not be.
  std::optional<Bytes> StartupBytes;
  std::string StartupError;
  std::string StartupSimplified;       // its notice when it was simplified
  std::optional<bool> StartupForeign;  // whether it is opened as a model of another program
  // The failure of the start-up model said on stderr (once for both loads).
  bool StartupFailureSaid = false;
};

inline OpeningState Opening;

// The file browser and the files opened that it lists first, where the host has
// them: main() sets them.  The page has none (its Open button opens files), so
// Ctrl+O there only says so.
struct FileBrowserDoor {
  std::optional<std::string> (*browse)() = nullptr;  // the file chosen, or none
  void (*follow_opened_files)() = nullptr;           // record the files opened from now on
};

inline FileBrowserDoor FileBrowser;

// The load of start-up: Startup.ModelName as the main file (see LoadMainFile).
bool LoadStartupModel();

// Whether another model may take the place of the work: yes when the work is saved;
// else the question at the foot of the screen, answered y (the screen is as it was after).
bool AskToReplaceUnsavedWork(const std::string& other);

// A file dropped on the window becomes the main file, all or nothing as "Load
// main file" does, and the scene is drawn again with the menu bar.  Unsaved work is
// replaced only when the user says so.
void OpenDroppedFile(const std::string& path);

// Ctrl+O: the file browser; the file chosen is opened as a dropped file is, with
// the same question over unsaved work.  Esc leaves everything as it was.
void OpenWithFileBrowser();

}  // namespace orb
