// Reading the screenshots the dialog tests take: pixels of the graphics screen
// and the colours of a text screen's character cells.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/png_writer.h"

namespace orb::test {

struct Shot {
  std::vector<uint8_t> px;
  std::array<Rgb, 16> palette{};
  int At(int x, int y) const { return px.at(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)); }
  // Pixels of colour c in the box x1..x2, y1..y2 (screen pixels).
  int Count(int c, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += At(x, y) == c;
    return n;
  }
};

inline Shot ReadShot(const std::filesystem::path& path) {
  Shot s;
  int w = 0, h = 0;
  EXPECT_TRUE(ReadPalettedPng(path.string(), s.px, w, h, s.palette)) << path;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  if (s.px.size() != 640u * 480u) s.px.assign(640u * 480u, 0);
  return s;
}

struct CellColours {
  int background = -1;
  int text = -1;  // -1 for a blank cell
};

// Cell (col, row), both from 1, of an 80 x 25 text screen as the screenshot shows
// it (400 lines stretched to 480): the commoner colour is the background.
inline CellColours TextCellColours(const Shot& s, int col, int row) {
  std::map<int, int> seen;
  for (int y = 0; y < 480; ++y) {
    if (y * 400 / 480 / 16 != row - 1) continue;
    for (int x = 8 * (col - 1); x < 8 * col; ++x) ++seen[s.At(x, y)];
  }
  CellColours c;
  int most = 0;
  for (auto [colour, n] : seen)
    if (n > most) most = n, c.background = colour;
  for (auto [colour, n] : seen)
    if (colour != c.background) c.text = colour;
  return c;
}

}  // namespace orb::test
