// The File menu: the model files, the objects file, object files and quitting.
#pragma once

namespace orb {

void FileMenu();
// Object mode off and the model replaced by the points of MainFileName; a failed load keeps the model.
void LoadWholeModel();

}  // namespace orb
