// Where the 640 x 480 picture sits in a window: the largest whole scale that
// fits (a fraction when even 1 does not), centred.
#pragma once

namespace orb {

struct PicturePlace {
  double x = 0;  // left and top edges, in window coordinates
  double y = 0;
  double scale = 1;
};

PicturePlace PlacePicture(int window_width, int window_height);

struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The place in the renderer's pixels, which may be more than the window's
// coordinates (a high-density display).
PixelRect PlaceInOutput(const PicturePlace& place, int window_width, int window_height, int output_width,
                        int output_height);

}  // namespace orb
