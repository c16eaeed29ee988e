// A small encoder of paletted PNG files that needs no library: the web page
// writes its screenshots with it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace orb {

// The bytes of an 8-bit paletted PNG of a w x h picture of colour numbers (one
// byte each, row-major, low four bits used) with the 16 given colours.
std::vector<uint8_t> EncodePalettedPng(const uint8_t* pixels, int w, int h,
                                       const std::array<Rgb, 16>& palette);

}  // namespace orb
