// Appending a file of the main file's format to the model as a new object.
#pragma once

namespace orb {

void LoadObjectFile();

}  // namespace orb
