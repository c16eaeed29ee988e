// orbitaliscope thumbnail [--size N] MODEL OUT.png: the model drawn headless as
// the main loop shows it, cut out and scaled to a square picture for file managers.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace orb {

inline constexpr int kThumbnailDefaultSize = 256;
inline constexpr int kThumbnailMaxSize = 2048;

struct ThumbnailOptions {
  std::string model;
  std::string out;
  int size = kThumbnailDefaultSize;
};

// The model could not be read: nothing is written.
inline constexpr int kThumbnailRefused = 2;
// The picture could not be written.
inline constexpr int kThumbnailNotWritten = 4;

// Reads MODEL (own or, through ForeignModels, another program's), draws it and
// writes OUT; errors on err.  Gives the exit status.  Runs on a headless machine
// of its own and leaves no platform set.
int RunThumbnail(const ThumbnailOptions& options, std::ostream& err);

// The square around what is drawn (pixels of a colour other than `ground`) in
// the rows top to 479, scaled to size x size: each output pixel takes the most
// common drawn colour of the pixels it covers, else the ground, so the colours
// stay as they are and thin lines stay.
std::vector<uint8_t> CropAndScale(const std::array<uint8_t, kScreenWidth * kScreenHeight>& picture, int top,
                                  uint8_t ground, int size);

}  // namespace orb
