// Paletted PNG files of colour-number pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace orb {

// Writes a w x h picture of colour numbers (one byte each, row-major) as an
// 8-bit paletted PNG with the 16 given colours.  False on any failure.
bool WritePalettedPng(const std::string& path, const uint8_t* pixels, int w, int h,
                      const std::array<Rgb, 16>& palette);

// Reads a paletted PNG: the colour number of each pixel, the size and the first
// 16 palette entries (missing ones black).  False when the file is not a
// readable paletted PNG.
bool ReadPalettedPng(const std::string& path, std::vector<uint8_t>& pixels, int& w, int& h,
                     std::array<Rgb, 16>& palette);

}  // namespace orb
