// Opening a model however it comes (named at start-up, dropped on the window):
// the program's own files as they are, a model of another program converted in
// memory as convert writes it, under a main file name of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/file_io.h"

namespace orb {

// The converter, where the program has one (set by main()): whether a name is a
// model of another program, and its main file as convert writes it (empty error
// on success).  Without it such models are refused with a word on the screen.
struct ForeignModelReader {
  std::function<bool(const std::string& path)> readable;
  std::function<std::string(const std::string& path, Bytes& main_file)> read;
};

inline ForeignModelReader ForeignModels;

struct OpeningState {
  // The start-up model of another program, converted once for both loads of
  // start-up; its error when it could not be.
  std::optional<Bytes> StartupBytes;
  std::string StartupError;
};

inline OpeningState Opening;

// The main file name of a model of another program: its own name with .3d, in
// the current folder, so that a save never writes over the model.
std::string ForeignMainFileName(const std::string& path);

// Whether the name is a model of another program (with the converter, or one of
// the common kinds when there is none).
bool IsForeignModelName(const std::string& path);

// The load of start-up: Startup.ModelName as the main file (see LoadMainFile).
bool LoadStartupModel();

// A file dropped on the window becomes the main file, all or nothing as "Load
// main file" does, and the scene is drawn again with the menu bar.
void OpenDroppedFile(const std::string& path);

}  // namespace orb
