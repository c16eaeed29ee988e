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
  std::string StartupSimplified;  // its notice when it was simplified
  // The failure of the start-up model said on stderr (once for both loads).
  bool StartupFailureSaid = false;
};

inline OpeningState Opening;

// The load of start-up: Startup.ModelName as the main file (see LoadMainFile).
bool LoadStartupModel();

// A file dropped on the window becomes the main file, all or nothing as "Load
// main file" does, and the scene is drawn again with the menu bar.
void OpenDroppedFile(const std::string& path);

}  // namespace orb
