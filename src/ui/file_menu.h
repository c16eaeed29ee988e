// The File menu: the model files, the objects file, object files and quitting.
#pragma once

#include <functional>
#include <string>

namespace orb {

void FileMenu();
// Object mode off and the model replaced by the points of MainFileName; a failed load keeps the model.
// A model of another program is converted (OpenForeignMainFile).
void LoadWholeModel();
// The same with the points that `load` reads as LoadMainFile does; true when it did.
bool LoadWholeModelWith(const std::function<bool()>& load);
// A model of another program as the main file, all or nothing: converted with the
// screen live (Esc cancels and changes nothing), loaded in place of the model,
// and named after it with .3d.
enum class ForeignOpen { kOpened, kFailed, kCancelled };
ForeignOpen OpenForeignMainFile(const std::string& path);

}  // namespace orb
