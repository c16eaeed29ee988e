#include "session/undo_history.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "core/renderer.h"
#include "platform/platform.h"
#include "services/prompt_notice.h"
#include "services/timer.h"
#include "ui/command_list.h"
#include "ui/menu.h"

namespace orb {

namespace {

// A large part of the work is the same as a step's.
template <typename T>
bool Same(const T& live, const std::shared_ptr<T>& kept) {
  return kept && live == *kept;
}

// The point arrays bit for bit, so that a float array given back is exactly the one kept.
template <typename T>
bool Same(const PointArray<T>& live, const std::shared_ptr<PointArray<T>>& kept) {
  return kept && std::memcmp(live.data(), kept->data(), sizeof(live)) == 0;
}

// The work as it is now equals the step's; compared in place, without a copy, the
// small parts first.
bool WorkIs(const UndoStep& w) {
  Readings aside;
  aside.Swap(Scene);
  const bool fields = static_cast<const SceneFields&>(Scene) == w.scene;
  aside.Swap(Scene);
  return fields && Axle == w.axle && Same(MainFile, w.main_file) &&
         CommandListMenu.CommandListSelection == w.CommandListSelection && Same(Scene.PointX, w.PointX) &&
         Same(Scene.PointY, w.PointY) && Same(Scene.PointZ, w.PointZ) &&
         Same(Scene.PointRadius, w.PointRadius) && Same(Scene.PointAngle, w.PointAngle) &&
         Same(Objects, w.objects) && Same(Profile, w.profile);
}

// The live part into `part`: shared with the neighbouring step `near` when it holds
// it the same, else copied, in place when no other step shares `part`.
template <typename T>
void Keep(std::shared_ptr<T>& part, const T& live, const std::shared_ptr<T>* near) {
  if (near && Same(live, *near)) {
    part = *near;
  } else if (part && part.use_count() == 1) {
    *part = live;
  } else {
    part = std::make_shared<T>(live);
  }
}

// The current state into `step`, reusing its storage, its large parts shared with
// `near` (a step of a state next to this one) where they are the same.
void Take(std::unique_ptr<UndoStep>& step, const UndoStep* near) {
  if (!step) step = History.spare ? std::move(History.spare) : std::make_unique<UndoStep>();
  UndoStep& s = *step;
  s.scene = Scene;
  Readings{}.Swap(s.scene);
  Keep(s.PointX, Scene.PointX, near ? &near->PointX : nullptr);
  Keep(s.PointY, Scene.PointY, near ? &near->PointY : nullptr);
  Keep(s.PointZ, Scene.PointZ, near ? &near->PointZ : nullptr);
  Keep(s.PointRadius, Scene.PointRadius, near ? &near->PointRadius : nullptr);
  Keep(s.PointAngle, Scene.PointAngle, near ? &near->PointAngle : nullptr);
  Keep(s.objects, Objects, near ? &near->objects : nullptr);
  s.axle = Axle;
  Keep(s.main_file, MainFile, near ? &near->main_file : nullptr);
  Keep(s.profile, Profile, near ? &near->profile : nullptr);
  s.CommandListSelection = CommandListMenu.CommandListSelection;
  s.drawing = static_cast<const DrawingState&>(Sys().screen.gfx);
}

// Puts a step's work back, as RestoreWork does.
void RestoreStep(const UndoStep& s) {
  Readings aside;
  aside.Swap(Scene);
  static_cast<SceneFields&>(Scene) = s.scene;
  aside.Swap(Scene);
  Scene.PointX = *s.PointX;
  Scene.PointY = *s.PointY;
  Scene.PointZ = *s.PointZ;
  Scene.PointRadius = *s.PointRadius;
  Scene.PointAngle = *s.PointAngle;
  Objects = *s.objects;
  Axle = s.axle;
  MainFile = *s.main_file;
  Profile = *s.profile;
  CommandListMenu.CommandListSelection = s.CommandListSelection;
}

// What the main loop shows for the state: the menu bar where the state's viewport
// leaves it (a redraw clears the whole screen when the bar is off or the viewport is
// the whole screen), and the scene in the state's colour and viewport, without a
// refusal of an earlier prompt.
void DrawStep(const UndoStep& step) {
  Screen& screen = Sys().screen;
  if (screen.mode != ScreenMode::Graphics) screen.InitGraph();
  static_cast<DrawingState&>(screen.gfx) = step.drawing;
  if (step.scene.MenuVisible) {
    DrawMenuBar();
    static_cast<DrawingState&>(screen.gfx) = step.drawing;
  }
  RedrawScene();
  // The redraw applies no displacement of its own; the corners it projected stay.
  RestoreStep(step);
}

// What a shared part takes besides itself: the block of its count.
constexpr size_t kPartOverhead = 2 * sizeof(void*);

size_t PathBytes(const MainFileState& m) {
  return m.Path.capacity() + m.PathName.capacity() + m.DemoModel.capacity() + m.DemoName.capacity();
}

// A large part with the bookkeeping of its sharing, counted once however many steps share it.
template <typename T>
size_t PartBytes(const std::shared_ptr<T>& part, std::unordered_set<const void*>& counted) {
  if (!part || !counted.insert(part.get()).second) return 0;
  return sizeof(T) + kPartOverhead;
}

size_t StepBytes(const std::unique_ptr<UndoStep>& step, std::unordered_set<const void*>& counted) {
  if (!step) return 0;
  const UndoStep& s = *step;
  size_t n = sizeof(UndoStep) + s.scene.MainFileName.capacity() + s.scene.DataDirPath.capacity() +
             PartBytes(s.PointX, counted) + PartBytes(s.PointY, counted) + PartBytes(s.PointZ, counted) +
             PartBytes(s.PointRadius, counted) + PartBytes(s.PointAngle, counted) +
             PartBytes(s.objects, counted);
  if (const size_t paths = PartBytes(s.main_file, counted); paths > 0) n += paths + PathBytes(*s.main_file);
  if (const size_t profile = PartBytes(s.profile, counted); profile > 0)
    n += profile + s.profile->MakerFileName.capacity();
  return n;
}

}  // namespace

WorkState CurrentWork() {
  WorkState w{Scene, Objects, Axle, MainFile, Profile, CommandListMenu.CommandListSelection};
  Readings{}.Swap(w.scene);
  return w;
}

void RestoreWork(const WorkState& work) {
  Readings aside;
  aside.Swap(Scene);
  Scene = work.scene;
  aside.Swap(Scene);
  Objects = work.objects;
  Axle = work.axle;
  MainFile = work.main_file;
  Profile = work.profile;
  CommandListMenu.CommandListSelection = work.CommandListSelection;
}

void BeginCommand() {
  // The state before the last command that changed something, or the one taken at
  // the start of the last command, which changed nothing.
  const UndoStep* near = History.before         ? History.before.get()
                         : History.undo.empty() ? nullptr
                                                : History.undo.back().get();
  Take(History.before, near);
}

void EndCommand(int drag_buttons) {
  if (!History.before || WorkIs(*History.before)) {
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
  Take(now, from.back().get());
  to.push_back(std::move(now));
  std::unique_ptr<UndoStep> step = std::move(from.back());
  from.pop_back();
  RestoreStep(*step);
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
  // The steps, the state at the start of a command and the spare, each with large parts
  // of its own; the names at their capacities, the main file's paths (set at start-up,
  // of any length) at least at theirs.
  const size_t path = std::max<size_t>(kPathCapacity + 1, PathBytes(MainFile));
  const size_t names = 3 * (kMainFileNameCapacity + 1) + 5 * (kPathCapacity + 1) + path;
  const size_t parts = 3 * sizeof(PointArray<int16_t>) + 2 * sizeof(PointArray<float>) + sizeof(ObjectTable) +
                       sizeof(MainFileState) + sizeof(ProfileStore) + 8 * kPartOverhead;
  return (kUndoSteps + 2) * (sizeof(UndoStep) + parts + names);
}

size_t UndoHistoryBytes() {
  std::unordered_set<const void*> counted;
  size_t n = StepBytes(History.before, counted) + StepBytes(History.spare, counted);
  for (const auto& s : History.undo) n += StepBytes(s, counted);
  for (const auto& s : History.redo) n += StepBytes(s, counted);
  return n;
}

}  // namespace orb
