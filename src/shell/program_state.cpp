/*
 * Gives each shared state global a freshly constructed value, so a model can be opened as if the
 * process had just started. OpenModel in share.cpp calls it before it allocates the point store
 * and fills the scene, because whatever Scene held is gone afterwards. ViewWriters and
 * FileBrowser, the hooks that main() sets, are not assigned here and keep their values.
 */
#include "shell/program_state.h"

#include "core/object_table.h"
#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "model/profile_store.h"
#include "services/half_done.h"
#include "services/mouse_interface.h"
#include "services/prompt_notice.h"
#include "services/timer.h"
#include "session/recovery.h"
#include "session/undo_history.h"
#include "shell/main_loop.h"
#include "shell/open_model.h"
#include "shell/splash.h"
#include "shell/window_title.h"
#include "transform/generators.h"
#include "transform/polar.h"
#include "ui/command_list.h"

namespace orb {

void ResetProgramState() {
  Scene = SceneState{};
  Objects = ObjectTable{};
  Axle = AxleState{};
  Mouse = MouseInterface{};
  Timer = TimerState{};
  MainFile = MainFileState{};
  ModelFiles = ModelFileLog{};
  LoadReport = LoadReportState{};
  History = UndoHistory{};
  Recovery = RecoveryState{};
  Loop = LoopState{};
  Startup = StartupState{};
  Opening = OpeningState{};
  Random = RandomSource{};
  Renderer = RendererState{};
  Profile = ProfileStore{};
  CommandListMenu = CommandListState{};
  PromptNotice = PromptNoticeState{};
  Title = TitleState{};
  HalfDone = HalfDoneState{};
  ReplacingLoad = ReplacingLoadHook{};
}

}  // namespace orb
