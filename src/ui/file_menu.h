// The File menu: the model files, the objects file, object files and quitting.
#pragma once

namespace orb {

void FileMenu();

}  // namespace orb
