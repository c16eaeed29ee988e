// The simple object maker: floor plans drawn as segments become upright walls.
#pragma once

#include <cstdint>
#include <vector>

#include "model/main_file.h"

namespace orb {

void SimpleObjectMaker();
// Asks for a file name and writes one wall for every placed segment.
void WriteSimpleObjectFile();
// The walls of the placed segments: four corners each, base then top.
std::vector<FilePoint> SimpleObjectPoints();

// What sets one maker's loop apart from the other's.
struct MakerKind {
  bool pen_readout = true;                       // the pen's x and y, drawn and wiped every pass
  bool height_prompt = true;                     // "v" asks for the height
  bool base_prompt_in_text = false;              // "n" asks on the text screen and places a segment at once
  uint16_t place_wait = 14;                      // hundredths waited before a segment is placed
  void (*write_file)() = WriteSimpleObjectFile;  // "s"
};

// The drawing loop both makers share; returns when leaving is confirmed.
void RunObjectMaker(const MakerKind& kind);

}  // namespace orb
