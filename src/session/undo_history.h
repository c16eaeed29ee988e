// Undo and redo of the main loop's commands: the whole model and view state is
// kept before every command that changed it, in a bounded history whose steps share
// the large parts they have the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "machine/graphics.h"
#include "model/main_file.h"
#include "model/profile_store.h"
#include "transform/polar.h"

namespace orb {

// The steps kept; an older one is forgotten when a new one comes.
inline constexpr size_t kUndoSteps = 200;

// The model (points, polar form, object table, the makers' profile) and the view
// (position, axle, settings, switches, names, the command list's entry).  The
// keyboard and mouse readings of the scene store and the corners of the last quad
// drawn are not part of it.
struct WorkState {
  SceneState scene;
  ObjectTable objects;
  AxleState axle;
  MainFileState main_file;
  ProfileStore profile;
  int16_t CommandListSelection = 0;

  bool operator==(const WorkState&) const = default;
};

// The fields of the scene store that no command sets for good: the readings of the
// keyboard and the mouse, and the corners of the last quad the redraw projected.
struct Readings {
  unsigned char LastKey = 0;
  int16_t MouseButtons = 0;
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  std::array<int16_t, 5> QuadX{};
  std::array<int16_t, 5> QuadY{};

  // Swaps these with the fields of `s`: once to set them aside (`s` then holds the
  // cleared values), once more to put them back.
  void Swap(SceneFields& s) {
    std::swap(LastKey, s.LastKey);
    std::swap(MouseButtons, s.MouseButtons);
    std::swap(MouseX, s.MouseX);
    std::swap(MouseY, s.MouseY);
    std::swap(QuadX, s.QuadX);
    std::swap(QuadY, s.QuadY);
  }
};

// A step: the work, its large parts (the point store's five arrays, the object table,
// the main file's paths and the profile) held apart and shared with the neighbouring
// steps that have them the same, so that a command copies only what it changed; and
// the drawing state the main loop draws it with, which is not part of the work.
struct UndoStep {
  SceneFields scene;
  std::shared_ptr<PointArray<int16_t>> PointX, PointY, PointZ;
  std::shared_ptr<PointArray<float>> PointRadius, PointAngle;
  std::shared_ptr<ObjectTable> objects;
  AxleState axle;
  std::shared_ptr<MainFileState> main_file;
  std::shared_ptr<ProfileStore> profile;
  int16_t CommandListSelection = 0;
  DrawingState drawing;
};

struct UndoHistory {
  // The states before the commands, the newest last; the states the undone commands
  // left, the last undone last.  Held by pointer, so a step moves without a copy.
  std::deque<std::unique_ptr<UndoStep>> undo;
  std::deque<std::unique_ptr<UndoStep>> redo;
  std::unique_ptr<UndoStep> before;  // the state at the start of the current command
  std::unique_ptr<UndoStep> spare;   // a forgotten step, reused for the next one
  // The last step was a mouse drag with these buttons; the next pass of the same drag joins it.
  int drag_buttons = 0;
};

inline UndoHistory History;

// The state as it is now.
WorkState CurrentWork();
// Puts a state back; the keyboard and mouse readings and the corners of the last
// quad drawn stay as they are.
void RestoreWork(const WorkState& work);

// At the start of a command: a pass of the main loop with a key, a dropped file or
// a mouse button down.
void BeginCommand();
// At its end: the step is kept when the command changed the state.  `drag_buttons`
// is the mouse buttons held in a pass without a key (0 otherwise): the passes of
// one drag make one step.
void EndCommand(int drag_buttons);
// A pass without a key, a drop or a button, which changes nothing: no copy is
// taken, and a drag has ended.
void PassWithoutCommand();
// Undo or redo one step and draw the screen for the state as the main loop does;
// a beep and no change when there is none.
void UndoCommand();
void RedoCommand();

// Bytes the history holds at most, and holds now.
size_t UndoHistoryBound();
size_t UndoHistoryBytes();

}  // namespace orb
