/*
 * Works out where the user's models and the demonstration model lie, and sets what start-up will
 * load. The places come from the environment and from the running program's own path, and a path
 * that cannot be found comes back empty or missing instead of throwing. With --home,
 * EnterModelFolder has to run before PrepareStartModel, because the second looks for the model in
 * the current folder, which the first changes. PrepareStartModel leaves its result in the shared
 * Startup and MainFile.
 */
#include "shell/home_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/scene_store.h"
#include "model/main_file.h"
#include "shell/open_model.h"
#include "shell/splash.h"

namespace orb {

namespace fs = std::filesystem;

std::string UserModelFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return (fs::path(data) / "orbitaliscope").string();
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return (fs::path(home) / ".local" / "share" / "orbitaliscope").string();
}

std::string InstalledDemoModel() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Two steps up from the program: /usr/bin/orbitaliscope gives /usr/share/orbitaliscope/pice.3d.
  // Nothing here tests that the file exists.
  return (exe.parent_path().parent_path() / "share" / "orbitaliscope" / "pice.3d").string();
}

std::string FindDemoModel() {
  std::error_code ec;
  const std::string installed = InstalledDemoModel();
  if (!installed.empty() && fs::is_regular_file(installed, ec)) return installed;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return installed;
  const fs::path built = exe.parent_path() / "assets" / "pice.3d";
  if (fs::is_regular_file(built, ec)) return built.string();
  return installed;
}

std::string PrepareStartModel(const std::string& model, bool given) {
  const fs::path path(model);
  std::string name = model;
  // A model of another program keeps its whole path: it is read once, converted.
  if (model.size() > kMainFileNameCapacity && !OpensAsForeignModel(model)) {
    // The File menu shows the file's own name; the whole path stays bound to it.
    name = path.filename().string().substr(0, kMainFileNameCapacity);
    MainFile.Path = model;
    MainFile.PathName = name;
  }
  Startup.ModelName = name;
  Startup.ModelNamed = given;

  std::error_code ec;
  // The demonstration model stands in only for the default name: a MODEL that was typed but is
  // missing stays bound as it is.
  if (given || fs::exists(model, ec)) return {};
  const std::string demo = FindDemoModel();
  if (demo.empty() || !fs::is_regular_file(demo, ec)) return {};
  MainFile.DemoModel = demo;
  MainFile.DemoName = name;
  return "no " + model + " in this folder: showing the demonstration model " + demo + " (a save writes " +
         model + " here)";
}

std::string EnterModelFolder(const std::string& folder, const std::string& demo, std::string& warning) {
  warning.clear();
  if (folder.empty()) return "no home folder is known (HOME is not set)";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    return "cannot make the model folder " + folder + ": " + (ec ? ec.message() : "it is not a folder");
  }
  const fs::path model = fs::path(folder) / "pice.3d";
  if (!fs::exists(model, ec)) {
    // Reached only when the folder has no pice.3d, so a model the user has saved there is not
    // overwritten. A failed copy sets the warning and the folder is still entered.
    if (demo.empty() || !fs::copy_file(demo, model, ec)) {
      warning = "cannot copy the demonstration model " + (demo.empty() ? std::string("(not found)") : demo) +
                " into " + folder + (ec ? ": " + ec.message() : "");
    }
  }
  fs::current_path(folder, ec);
  if (ec) return "cannot enter the model folder " + folder + ": " + ec.message();
  return {};
}

}  // namespace orb
