// orbitaliscope thumbnail [--size N] MODEL OUT.png: the model's quads drawn filled
// and shaded from a three-quarter view, in a square picture for file managers.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/colours.h"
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
// writes OUT; errors on err.  Gives the exit status.  Needs no platform: the
// picture is drawn apart from the screen.
int RunThumbnail(const ThumbnailOptions& options, std::ostream& err);

// The view of a thumbnail, in degrees: the model turned about the vertical (its
// right side towards the viewer) and tilted (its top towards the viewer).
struct ThumbnailView {
  double turn = 30;
  double tilt = 25;
};

// The three-quarter view, turned or tilted further for a model that is flat or
// long along the viewer's line of sight (z, away from the viewer): when the
// extent of x (for the turn) or of y (for the tilt) is under 0.6 of the extent
// of z, the angle grows with the ratio's fall, by 30 degrees at 0.3 and below.
ThumbnailView ChooseThumbnailView(const std::vector<FilePoint>& points);

// The shades of the thumbnails, darkest first.
inline constexpr std::array<uint8_t, 5> kThumbnailShades = {kBlue, kLightBlue, kCyan, kLightCyan, kWhite};

// The points as quads (a last group of fewer than four closed on its last point),
// size x size colour numbers on black: each quad filled in the shade of how it
// faces a light from the viewer's upper left, nearer quads over farther ones, in
// perspective from ChooseThumbnailView, the whole within a margin of a sixteenth
// of the side.  A quad with no area is drawn as its outline.
std::vector<uint8_t> DrawThumbnail(const std::vector<FilePoint>& points, int size);

using ScreenPicture = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// The points of a model (the program's own or, through ForeignModels, another
// program's), or why they cannot be had, in the words convert uses.
// For the store, a model of another program is fitted into its 3000 points; a
// picture that is not held in the store takes up to four times as many.
enum class ModelPointsFor { kStore, kPicture };
std::string ReadModelPoints(const std::string& path, std::vector<FilePoint>& points,
                            ModelPointsFor use = ModelPointsFor::kStore);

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

}  // namespace orb
