#include "session/undo_history.h"

#include <array>
#include <utility>

#include "core/renderer.h"
#include "platform/platform.h"
#include "services/prompt_notice.h"
#include "services/timer.h"
#include "ui/command_list.h"
#include "ui/menu.h"

namespace orb {

namespace {

// The fields of the scene store that no command sets for good: the readings of the
// keyboard and the mouse, and the corners of the last quad the redraw projected.
struct Readings {
  unsigned char LastKey = 0;
  int16_t MouseButtons = 0;
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  std::array<int16_t, 5> QuadX{};
  std::array<int16_t, 5> QuadY{};
};

// Takes the readings out of `s`, leaving their cleared values.
Readings TakeReadings(SceneState& s) {
  Readings r{s.LastKey, s.MouseButtons, s.MouseX, s.MouseY, s.QuadX, s.QuadY};
  const Readings cleared;
  s.LastKey = cleared.LastKey;
  s.MouseButtons = cleared.MouseButtons;
  s.MouseX = cleared.MouseX;
  s.MouseY = cleared.MouseY;
  s.QuadX = cleared.QuadX;
  s.QuadY = cleared.QuadY;
  return r;
}

void PutReadings(SceneState& s, const Readings& r) {
  s.LastKey = r.LastKey;
  s.MouseButtons = r.MouseButtons;
  s.MouseX = r.MouseX;
  s.MouseY = r.MouseY;
  s.QuadX = r.QuadX;
  s.QuadY = r.QuadY;
}

// The work as it is now equals `w`; compared in place, without a copy.
bool WorkIs(const WorkState& w) {
  const Readings r = TakeReadings(Scene);
  const bool same = Scene == w.scene && Objects == w.objects && Axle == w.axle && MainFile == w.main_file &&
                    Profile == w.profile && CommandListMenu.CommandListSelection == w.CommandListSelection;
  PutReadings(Scene, r);
  return same;
}

DrawingState CurrentDrawing() {
  const Graphics& g = Sys().screen.gfx;
  return {g.color, g.bk_color, g.fill_color, g.text_size, g.text_font, g.text_direction, g.viewport};
}

void PutDrawing(const DrawingState& d) {
  Graphics& g = Sys().screen.gfx;
  g.color = d.color;
  g.bk_color = d.bk_color;
  g.fill_color = d.fill_color;
  g.text_size = d.text_size;
  g.text_font = d.text_font;
  g.text_direction = d.text_direction;
  g.viewport = d.viewport;
}

// The current state into `step`, reusing its storage.
void Take(std::unique_ptr<UndoStep>& step) {
  if (!step) step = History.spare ? std::move(History.spare) : std::make_unique<UndoStep>();
  step->work.scene = Scene;
  TakeReadings(step->work.scene);
  step->work.objects = Objects;
  step->work.axle = Axle;
  step->work.main_file = MainFile;
  step->work.profile = Profile;
  step->work.CommandListSelection = CommandListMenu.CommandListSelection;
  step->drawing = CurrentDrawing();
}

// What the main loop shows for the state: the menu bar where the state's viewport
// leaves it (a redraw clears the whole screen when the bar is off or the viewport is
// the whole screen), and the scene in the state's colour and viewport, without a
// refusal of an earlier prompt.
void DrawStep(const UndoStep& step) {
  Screen& screen = Sys().screen;
  if (screen.mode != ScreenMode::Graphics) screen.InitGraph();
  PutDrawing(step.drawing);
  if (step.work.scene.MenuVisible) {
    DrawMenuBar();
    PutDrawing(step.drawing);
  }
  RedrawScene();
  // The redraw applies no displacement of its own; the corners it projected stay.
  RestoreWork(step.work);
}

size_t TextBytes(const WorkState& w) {
  return w.scene.MainFileName.capacity() + w.scene.DataDirPath.capacity() + w.main_file.Path.capacity() +
         w.main_file.PathName.capacity() + w.main_file.DemoModel.capacity() +
         w.main_file.DemoName.capacity() + w.profile.MakerFileName.capacity();
}

size_t StepBytes(const std::unique_ptr<UndoStep>& step) {
  return step ? sizeof(UndoStep) + TextBytes(step->work) : 0;
}

}  // namespace

WorkState CurrentWork() {
  WorkState w{Scene, Objects, Axle, MainFile, Profile, CommandListMenu.CommandListSelection};
  TakeReadings(w.scene);
  return w;
}

void RestoreWork(const WorkState& work) {
  const Readings r = TakeReadings(Scene);
  Scene = work.scene;
  PutReadings(Scene, r);
  Objects = work.objects;
  Axle = work.axle;
  MainFile = work.main_file;
  Profile = work.profile;
  CommandListMenu.CommandListSelection = work.CommandListSelection;
}

void BeginCommand() {
  Take(History.before);
}

void EndCommand(int drag_buttons) {
  if (!History.before || WorkIs(History.before->work)) {
    if (drag_buttons != History.drag_buttons) History.drag_buttons = 0;
    return;
  }
  History.redo.clear();
  if (drag_buttons == 0 || drag_buttons != History.drag_buttons || History.undo.empty()) {
    History.undo.push_back(std::move(History.before));
    if (History.undo.size() > kUndoSteps) {
      History.spare = std::move(History.undo.front());
      History.undo.pop_front();
    }
  }
  History.drag_buttons = drag_buttons;
}

void PassWithoutCommand() {
  History.drag_buttons = 0;
}

namespace {

// Undo and redo: the newest step of `from` becomes the work, the work as it was goes
// onto `to`; with no step to take, a beep.  Either way the key ends a refusal.
void TakeStep(std::deque<std::unique_ptr<UndoStep>>& from, std::deque<std::unique_ptr<UndoStep>>& to) {
  History.drag_buttons = 0;
  ForgetRefusal();
  if (from.empty()) {
    Beep();
    return;
  }
  std::unique_ptr<UndoStep> now;
  Take(now);
  to.push_back(std::move(now));
  std::unique_ptr<UndoStep> step = std::move(from.back());
  from.pop_back();
  RestoreWork(step->work);
  DrawStep(*step);
  History.spare = std::move(step);
}

}  // namespace

void UndoCommand() {
  TakeStep(History.undo, History.redo);
}

void RedoCommand() {
  TakeStep(History.redo, History.undo);
}

size_t UndoHistoryBound() {
  // The steps, the state at the start of a command and the spare; the names at their capacities.
  const size_t names = 2 * (kMainFileNameCapacity + 1) + 5 * (kPathCapacity + 1);
  return (kUndoSteps + 2) * (sizeof(UndoStep) + names);
}

size_t UndoHistoryBytes() {
  size_t n = StepBytes(History.before) + StepBytes(History.spare);
  for (const auto& s : History.undo) n += StepBytes(s);
  for (const auto& s : History.redo) n += StepBytes(s);
  return n;
}

}  // namespace orb
