// orbitaliscope convert IN OUT: models between the program's files and those of
// other programs, without a window.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "convert/import_child.h"
#include "core/scene_store.h"

namespace orb {

struct ConvertOptions {
  std::string in;
  std::string out;
  bool objects = false;  // .3d files are objects files, one object per mesh
  bool no_fit = false;   // coordinates as they are instead of fitted to the screen
  bool exact = false;    // refuse instead of simplifying
  int max_points = kMaxPoints;
  // A model of more triangles is simplified by the fast simplifier alone.
  size_t careful_up_to = SIZE_MAX;
  ImportLimits limits;   // of the import of other programs' files
  bool progress = true;  // on stderr, when it is a terminal and the conversion takes long
};

// Bad input, an unknown format or a model refused: nothing is written.
inline constexpr int kConvertRefused = 2;
// The output could not be written.
inline constexpr int kConvertNotWritten = 4;

// Converts IN to OUT, the formats told by the extensions; reports on out, errors
// on err.  Gives the exit status.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace orb
