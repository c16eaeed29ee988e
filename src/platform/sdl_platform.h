// The window machine: the screen shown in an SDL window, keyboard and mouse
// from the desktop, the real time of day and the speaker through the sound
// card.  A script, when given, supplies the input until it is used up; the
// devices take over from there.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/script.h"

namespace orb {

struct WindowOptions {
  int scale = 0;  // 0: the largest integer scale that fits the desktop
  bool fullscreen = false;
  bool mute = false;
};

// Opens the window; nullptr and *error set when no display can be opened, or
// the window's module (which alone holds SDL) is missing or does not load.
std::unique_ptr<Platform> MakeWindowPlatform(const WindowOptions& options, ScriptPlayer script,
                                             InputRecorder* recorder, std::string* error);

// The module's entry, by this name: MakeWindowPlatform's work, the platform
// made with new (nullptr and *error when the window does not open).
using WindowModuleEntry = Platform* (*)(const WindowOptions& options, ScriptPlayer script,
                                        InputRecorder* recorder, std::string* error);
inline constexpr const char* kWindowModuleEntry = "orb_make_window_platform";

}  // namespace orb
