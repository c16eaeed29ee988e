// orbitaliscope thumbnail [--size N] MODEL OUT.png: the model drawn headless as
// the main loop shows it, cut out and scaled to a square picture for file managers.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "model/main_file.h"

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

using ScreenPicture = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// The points of a model (the program's own or, through ForeignModels, another
// program's), or why they cannot be had, in the words convert uses.
std::string ReadModelPoints(const std::string& path, std::vector<FilePoint>& points);

// The pixels of a colour other than `ground` in the rows top to 479 of a 640 x 480
// picture, inclusive;
// right < 0 when there are none.
struct PixelBox {
  int left = 0;
  int upper = 0;
  int right = -1;
  int lower = -1;
};
PixelBox DrawnBox(const uint8_t* picture, int top, uint8_t ground);

// The cut of cut_w x cut_h pixels from (x0, y0) of a picture's rows top to 479, scaled to
// out_w x out_h into `out`: each output pixel takes the most common drawn colour of
// the pixels it covers, else the ground.
void ScaleCut(const uint8_t* picture, int top, uint8_t ground, int x0, int y0, int cut_w, int cut_h,
              int out_w, int out_h, uint8_t* out);

// The square around what is drawn (pixels of a colour other than `ground`) in
// the rows top to 479, scaled to size x size: each output pixel takes the most
// common drawn colour of the pixels it covers, else the ground, so the colours
// stay as they are and thin lines stay.
std::vector<uint8_t> CropAndScale(const ScreenPicture& picture, int top, uint8_t ground, int size);

}  // namespace orb
