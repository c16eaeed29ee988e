// The plane object maker: pairs of drawn segments become flat quads.
#pragma once

#include <vector>

#include "model/main_file.h"

namespace orb {

void PlaneObjectMaker();
// Asks for a file name on the text screen and writes one quad for every two placed segments.
void WritePlaneObjectFile();
// Quad q: the two ends of segment 2q - 1, then those of segment 2q, level with the base
// plus the height of segment 2q - 1.  A last segment without a partner repeats its end
// and start as corners 3 and 4.
std::vector<FilePoint> PlaneObjectPoints();

}  // namespace orb
