// The title of the window and of the page: which file is worked on, and whether
// the work is saved.
#pragma once

#include <string>
#include <string_view>

namespace orb {

// What the title shows now; the title is set again only when one of these changes.
struct TitleState {
  long SeenFileEvents = -1;  // the loads and saves it has seen
  std::string Name;          // the main file's name it shows
  bool Unsaved = false;      // its leading "*"
};

inline TitleState Title;

// "NAME — ORBITALISCOPE 3D", with a leading "*" for unsaved work.
std::string WindowTitle(std::string_view name, bool unsaved);

// When the main loop starts: the title for the work, and from then on the look at
// every key request (after a load, a save or a new name the title follows).
void StartWindowTitle();
// After a command that may have changed the model: compares it with the file.
void FollowWorkTitle();
// For the state dump: the title as the next key request shows it, once the main loop runs.
void CatchUpWorkTitle();

}  // namespace orb
