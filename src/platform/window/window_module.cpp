// The window's loader: the SDL backend is a module of its own
// (orbitaliscope-window.so), opened only when a window opens, so that a
// headless run, convert and thumbnail never load SDL, X11 or the sound
// libraries.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/program_module.h"
#include "platform/sdl_platform.h"

namespace orb {

namespace {

constexpr const char* kModuleName = "orbitaliscope-window.so";

}  // namespace

std::unique_ptr<Platform> MakeWindowPlatform(const WindowOptions& options, ScriptPlayer script,
                                             InputRecorder* recorder, std::string* error) {
  const std::string path = ProgramPartPath(kModuleName);
  if (path.empty()) {
    *error = std::string("the program's window module (") + kModuleName +
             ") is not installed beside it; install the program again";
    return nullptr;
  }
  // Kept open for the rest of the run: the platform's code lives there.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    *error =
        "the window module " + path + " does not load (" + (why != nullptr ? why : "no reason given") + ")";
    return nullptr;
  }
  auto* make = reinterpret_cast<WindowModuleEntry>(::dlsym(module, kWindowModuleEntry));
  if (make == nullptr) {
    *error = "the window module " + path + " is of another version; install the program again";
    return nullptr;
  }
  return std::unique_ptr<Platform>(make(options, std::move(script), recorder, error));
}

}  // namespace orb
