#include "shell/window_title.h"

#include <utility>

#include "core/scene_store.h"
#include "model/main_file.h"
#include "platform/platform.h"
#include "services/terminal_text.h"
#include "session/recovery.h"

namespace orb {

namespace {

// The cheap look: a load or a save since the title was set, or another name.
void FollowFileEvents() {
  if (Title.SeenFileEvents != ModelFiles.Events || Title.Name != Scene.MainFileName) FollowWorkTitle();
}

}  // namespace

std::string WindowTitle(std::string_view name, bool unsaved) {
  // The name comes from the user or a path: no controls or broken UTF-8 in a title bar.
  std::string title = unsaved ? "*" : "";
  title += EscapeForTerminal(name);
  title += " \u2014 ORBITALISCOPE 3D";
  return title;
}

void StartWindowTitle() {
  FollowWorkTitle();
  std::function<void()> before = std::move(Sys().key_wait_hook);
  Sys().key_wait_hook = [before = std::move(before)] {
    if (before) before();
    FollowFileEvents();
  };
}

void CatchUpWorkTitle() {
  if (Title.SeenFileEvents >= 0) FollowWorkTitle();
}

void FollowWorkTitle() {
  Title.SeenFileEvents = ModelFiles.Events;
  Title.Name = Scene.MainFileName;
  Title.Unsaved = WorkUnsaved();
  FollowSavedWork(Title.Unsaved);
  Sys().SetTitle(WindowTitle(Title.Name, Title.Unsaved));
}

}  // namespace orb
