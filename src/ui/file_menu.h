// The File menu: the model files, the objects file, object files and quitting.
#pragma once

#include <functional>

namespace orb {

void FileMenu();
// Object mode off and the model replaced by the points of MainFileName; a failed load keeps the model.
void LoadWholeModel();
// The same with the points that `load` reads as LoadMainFile does; true when it did.
bool LoadWholeModelWith(const std::function<bool()>& load);

}  // namespace orb
