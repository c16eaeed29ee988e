// Undo and redo of the main loop's commands: the whole model and view state is
// kept before every command that changed it, in a bounded history.
#pragma once

#include <cstddef>
#include <deque>

#include "core/object_table.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/profile_store.h"
#include "transform/polar.h"

namespace orb {

// The steps kept; an older one is forgotten when a new one comes.
inline constexpr size_t kUndoSteps = 200;

// The model (points, polar form, object table, the makers' profile) and the view
// (position, axle, settings, switches, names).  The keyboard and mouse readings
// of the scene store are not part of it.
struct WorkState {
  SceneState scene;
  ObjectTable objects;
  AxleState axle;
  MainFileState main_file;
  ProfileStore profile;

  bool operator==(const WorkState&) const = default;
};

struct UndoHistory {
  std::deque<WorkState> undo;  // the states before the commands, the newest last
  std::deque<WorkState> redo;  // the states the undone commands left, the last undone last
  WorkState before;            // the state at the start of the current command
  // The last step was a mouse drag with these buttons; the next pass of the same drag joins it.
  int drag_buttons = 0;
};

inline UndoHistory History;

// The state as it is now.
WorkState CurrentWork();
// Puts a state back; the keyboard and mouse readings stay as they are.
void RestoreWork(const WorkState& work);

// At the start of a command.
void BeginCommand();
// At its end: the step is kept when the command changed the state.  `drag_buttons`
// is the mouse buttons held in a pass without a key (0 otherwise): the passes of
// one drag make one step.
void EndCommand(int drag_buttons);
// Undo or redo one step and draw the screen for the state; a beep and no change
// when there is none.
void UndoCommand();
void RedoCommand();

// Bytes the history holds at most, and holds now.
size_t UndoHistoryBound();
size_t UndoHistoryBytes();

}  // namespace orb
