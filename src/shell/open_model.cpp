/*
 * Decides by the file name whether a model is the program's own or another program's, and loads it
 * either way. A foreign model becomes main-file bytes in memory through the ForeignModels hooks
 * and goes to LoadMainFileBytes together with the error text; an own model goes through
 * Scene.MainFileName to LoadMainFile. Start-up keeps its conversion in Opening for a second load,
 * while a drop converts afresh each time.
 */
#include "shell/open_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/renderer.h"
#include "core/scene_store.h"
#include "model/main_file.h"
#include "shell/splash.h"
#include "ui/file_menu.h"
#include "ui/menu.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Reads the model of another program; why not, when it cannot.
std::string ReadForeign(const std::string& path, Bytes& bytes) {
  if (!ForeignModels.read) {
    return "models of other programs are not read here; `orbitaliscope convert " + path + " " +
           ForeignMainFileName(path) + "` makes a .3d of it";
  }
  std::string why = ForeignModels.read(path, bytes);
  // The message names the file already.
  for (const std::string& lead : {"cannot read " + path + ": ", "cannot convert " + path + ": "}) {
    // rfind from position 0 is a starts-with test: "cannot read a.obj: no access" comes back as
    // "no access". An empty text, meaning success, matches neither lead and is returned as it is.
    if (why.rfind(lead, 0) == 0) return why.substr(lead.size());
  }
  return why;
}

void SayOpenedAs(const std::string& path, const std::string& name) {
  std::fprintf(stderr, "orbitaliscope: %s is converted and opened as %s; \"Save main file\" writes %s\n",
               path.c_str(), name.c_str(), name.c_str());
}

// A dropped file as the main file names it: relative to the current folder when it is in it.
std::string DroppedName(const std::string& path) {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return path;
  const fs::path parent = fs::path(path).parent_path();
  if (!fs::path(path).is_absolute() || parent.empty()) return path;
  // equivalent compares the folders themselves and not their spelling, so a path through a
  // symbolic link still gives the short name. On an error the full path is kept.
  if (fs::equivalent(parent, here, ec) && !ec) return fs::path(path).filename().string();
  return path;
}

}  // namespace

std::string ForeignMainFileName(const std::string& path) {
  // stem drops the folder and only the last extension: "/m/car.v2.obj" gives "car.v2.3d".
  return fs::path(path).stem().string() + ".3d";
}

bool IsForeignModelName(const std::string& path) {
  if (LowerExtension(path) == ".3d") return false;
  if (ForeignModels.readable) return ForeignModels.readable(path);
  static constexpr std::array<std::string_view, 11> kCommon = {
      ".obj", ".stl", ".ply", ".off", ".gltf", ".glb", ".dae", ".3ds", ".fbx", ".x3d", ".blend"};
  const std::string ext = LowerExtension(path);
  return std::find(kCommon.begin(), kCommon.end(), ext) != kCommon.end();
}

bool LoadStartupModel() {
  const std::string& path = Startup.ModelName;
  if (!IsForeignModelName(path)) {
    AssignCapped(Scene.MainFileName, path, kMainFileNameCapacity);
    return LoadMainFile();
  }
  Scene.MainFileName = ForeignMainFileName(path);
  // A failed conversion is remembered as well: either a result or an error keeps the second load
  // from converting and reporting again.
  if (!Opening.StartupBytes && Opening.StartupError.empty()) {
    Bytes bytes;
    Opening.StartupError = ReadForeign(path, bytes);
    if (Opening.StartupError.empty()) {
      Opening.StartupBytes = std::move(bytes);
      SayOpenedAs(path, Scene.MainFileName);
    }
  }
  return LoadMainFileBytes(path, Opening.StartupBytes.value_or(Bytes{}), Opening.StartupError);
}

void OpenDroppedFile(const std::string& path) {
  if (IsForeignModelName(path)) {
    Bytes bytes;
    const std::string why = ReadForeign(path, bytes);
    // The main file name changes only after the load has succeeded, so a refused model leaves the
    // old name in place.
    if (LoadWholeModelWith([&] { return LoadMainFileBytes(path, bytes, why); })) {
      Scene.MainFileName = ForeignMainFileName(path);
      SayOpenedAs(path, Scene.MainFileName);
    }
  } else {
    // LoadMainFile takes its name from Scene, so the new name must be set before the call and put
    // back when the load fails.
    const std::string before = Scene.MainFileName;
    Scene.MainFileName = DroppedName(path);
    if (!LoadWholeModelWith(LoadMainFile)) Scene.MainFileName = before;
  }
  DrawMenuBar();
  RedrawScene();
}

}  // namespace orb
