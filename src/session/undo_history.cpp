#include "session/undo_history.h"

#include "core/renderer.h"
#include "services/timer.h"
#include "ui/menu.h"

namespace orb {

namespace {

// The readings of the keyboard and the mouse, which no command sets for good.
void ClearReadings(SceneState& s) {
  s.LastKey = 0;
  s.MouseButtons = 0;
  s.MouseX = 0;
  s.MouseY = 0;
}

// What the main loop shows for the state: the menu bar when it is on, and the scene.
void DrawWork(const WorkState& work) {
  if (Scene.MenuVisible) DrawMenuBar();
  RedrawScene();
  RestoreWork(work);  // the redraw applies no displacement of its own
}

size_t TextBytes(const WorkState& w) {
  return w.scene.MainFileName.capacity() + w.scene.DataDirPath.capacity() +
         w.profile.MakerFileName.capacity();
}

}  // namespace

WorkState CurrentWork() {
  WorkState w{Scene, Objects, Axle, MainFile, Profile};
  ClearReadings(w.scene);
  return w;
}

void RestoreWork(const WorkState& work) {
  const SceneState readings = Scene;
  Scene = work.scene;
  Scene.LastKey = readings.LastKey;
  Scene.MouseButtons = readings.MouseButtons;
  Scene.MouseX = readings.MouseX;
  Scene.MouseY = readings.MouseY;
  Objects = work.objects;
  Axle = work.axle;
  MainFile = work.main_file;
  Profile = work.profile;
}

void BeginCommand() {
  History.before = CurrentWork();
}

void EndCommand(int drag_buttons) {
  if (CurrentWork() == History.before) {
    if (drag_buttons != History.drag_buttons) History.drag_buttons = 0;
    return;
  }
  History.redo.clear();
  if (drag_buttons == 0 || drag_buttons != History.drag_buttons || History.undo.empty()) {
    History.undo.push_back(std::move(History.before));
    if (History.undo.size() > kUndoSteps) History.undo.pop_front();
  }
  History.drag_buttons = drag_buttons;
}

namespace {

// Undo and redo: the newest step of `from` becomes the work, the work as it was goes
// onto `to`; with no step to take, a beep.
void TakeStep(std::deque<WorkState>& from, std::deque<WorkState>& to) {
  History.drag_buttons = 0;
  if (from.empty()) {
    Beep();
    return;
  }
  to.push_back(CurrentWork());
  RestoreWork(from.back());
  from.pop_back();
  DrawWork(CurrentWork());
}

}  // namespace

void UndoCommand() {
  TakeStep(History.undo, History.redo);
}

void RedoCommand() {
  TakeStep(History.redo, History.undo);
}

size_t UndoHistoryBound() {
  // The steps, the state at the start of a command and the one a comparison makes; the names at
  // their capacities.
  const size_t names = 2 * (kMainFileNameCapacity + 1) + 2 * (kPathCapacity + 1);
  return (kUndoSteps + 2) * (sizeof(WorkState) + names);
}

size_t UndoHistoryBytes() {
  size_t n = sizeof(WorkState) + TextBytes(History.before);
  for (const WorkState& w : History.undo) n += sizeof(WorkState) + TextBytes(w);
  for (const WorkState& w : History.redo) n += sizeof(WorkState) + TextBytes(w);
  return n;
}

}  // namespace orb
