// Animated GIF files of 16-colour pictures, written with giflib: one global
// palette, and after the first frame only the rectangle that changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace orb {

struct GifAnimation {
  int width = 0;
  int height = 0;
  // Colour numbers 0 to 15, width x height each, row-major.
  std::vector<std::vector<uint8_t>> frames;
  std::array<Rgb, 16> palette = kStandardPalette;
  int delay_cs = 8;  // hundredths of a second each frame is shown
};

// The part of `frame` that differs from `before` (both w x h), as x, y, w, h; an
// unchanged frame gives one pixel at the top left, so that every frame is kept.
struct ChangedRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
ChangedRect ChangedRectangle(const std::vector<uint8_t>& before, const std::vector<uint8_t>& frame, int w,
                             int h);

// The bytes of a GIF that plays the frames in a loop; empty with `error` set when
// giflib refuses.
std::vector<uint8_t> EncodeAnimatedGif(const GifAnimation& animation, std::string& error);

}  // namespace orb
