/*
 * Computes the picture's position in window coordinates, then converts it to output pixels.
 */
#include "platform/picture_place.h"

#include <algorithm>
#include <cmath>

#include "machine/graphics.h"

namespace orb {

PicturePlace PlacePicture(int window_width, int window_height) {
  PicturePlace p;
  const int ww = std::max(window_width, 1);
  const int wh = std::max(window_height, 1);
  // Whole division gives 0 when a side is too small. A 1366 x 768 window gets scale 1 at (363,
  // 144); a 320 x 480 one gets 0.5 at (0, 120).
  const int whole = std::min(ww / kScreenWidth, wh / kScreenHeight);
  p.scale = whole >= 1
                ? whole
                : std::min(static_cast<double>(ww) / kScreenWidth, static_cast<double>(wh) / kScreenHeight);
  p.x = (ww - kScreenWidth * p.scale) / 2;
  p.y = (wh - kScreenHeight * p.scale) / 2;
  return p;
}

PixelRect PlaceInOutput(const PicturePlace& place, int window_width, int window_height, int output_width,
                        int output_height) {
  // Output pixels for each window coordinate; the floor of 1 prevents division by zero.
  const double fx = static_cast<double>(std::max(output_width, 1)) / std::max(window_width, 1);
  const double fy = static_cast<double>(std::max(output_height, 1)) / std::max(window_height, 1);
  return {static_cast<int>(std::lround(place.x * fx)), static_cast<int>(std::lround(place.y * fy)),
          static_cast<int>(std::lround(kScreenWidth * place.scale * fx)),
          static_cast<int>(std::lround(kScreenHeight * place.scale * fy))};
}

}  // namespace orb
