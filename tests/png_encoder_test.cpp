/*
 * Encodes pictures in memory and lets libpng judge the result: the bytes go to a temporary file,
 * are read back, and size, pixels and the 16 colours must match what went in. The pictures range
 * from a single pixel to noise, which hardly repeats. A second test sets upper limits on the
 * encoded size of two regular screens, since a correct round trip alone would not show that
 * anything was compressed.
 */
#include "platform/png_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "platform/png_writer.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

// One picture, given as a function of the pixel's place. The name also becomes part of the
// temporary file's name, so it must suit one.
struct PictureCase {
  const char* name;
  int w, h;
  std::function<uint8_t(int x, int y)> pixel;
};

// Decodes the encoder's bytes with libpng.
void ExpectDecodesTo(const PictureCase& c, const std::array<Rgb, 16>& palette) {
  std::vector<uint8_t> want(static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
  // Each pixel is asked for once, row by row. The noise function gives a new value at every call,
  // so this one buffer must serve both the encoder and the comparison.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) want[static_cast<size_t>(y * c.w + x)] = c.pixel(x, y);
  const std::vector<uint8_t> png = EncodePalettedPng(want.data(), c.w, c.h, palette);

  const fs::path path = fs::path(::testing::TempDir()) / (std::string("orb_png_encoder_") + c.name + ".png");
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), f), png.size());
  // Closing writes out what is still buffered; the reader opens the file by its path next.
  std::fclose(f);
  std::vector<uint8_t> got;
  int w = 0, h = 0;
  std::array<Rgb, 16> got_palette{};
  ASSERT_TRUE(ReadPalettedPng(path.string(), got, w, h, got_palette)) << c.name;
  fs::remove(path);
  EXPECT_EQ(w, c.w) << c.name;
  EXPECT_EQ(h, c.h) << c.name;
  // A colour number is the low four bits of its byte. The mask comes after encoding, so the
  // encoder gets the full bytes: in "high_bits_dropped" the pixel at x 3, y 5 goes in as 53 and
  // must come back as 5.
  for (auto& v : want) v &= 15;
  EXPECT_EQ(got, want) << c.name;
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(got_palette[i].r, palette[i].r) << c.name << " colour " << i;
    EXPECT_EQ(got_palette[i].g, palette[i].g) << c.name << " colour " << i;
    EXPECT_EQ(got_palette[i].b, palette[i].b) << c.name << " colour " << i;
  }
}

TEST(PngEncoder, LibpngReadsBackEveryPixelAndColour) {
  std::array<Rgb, 16> palette = kStandardPalette;
  // Three different channel values, so that a mix-up of red, green and blue would show.
  palette[0] = {0x12, 0x34, 0x56};
  uint32_t seed = 12345;
  auto noise = [&seed](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  // A deflate match covers at most 258 bytes. The 600 equal pixels of "rows_longer_than_a_match"
  // exceed that even when packed two to a byte, as 300.
  const PictureCase cases[] = {
      {"one_pixel", 1, 1, [](int, int) { return uint8_t{9}; }},
      {"flat_screen", kScreenWidth, kScreenHeight, [](int, int) { return uint8_t{5}; }},
      {"columns", kScreenWidth, kScreenHeight, [](int x, int) { return static_cast<uint8_t>(x / 40); }},
      {"rows_longer_than_a_match", 700, 5,
       [](int x, int y) { return static_cast<uint8_t>(x < 600 ? y : 15); }},
      {"checks", 37, 29, [](int x, int y) { return static_cast<uint8_t>((x / 3 + y / 2) % 16); }},
      {"high_bits_dropped", 16, 16, [](int x, int y) { return static_cast<uint8_t>(x * 16 + y); }},
      {"noise", 321, 97, noise},
  };
  for (const PictureCase& c : cases) ExpectDecodesTo(c, palette);
}

TEST(PngEncoder, FlatPicturesCompress) {
  std::vector<uint8_t> black(kScreenWidth * kScreenHeight, 0);
  EXPECT_LT(EncodePalettedPng(black.data(), kScreenWidth, kScreenHeight, kStandardPalette).size(), 4000u);
  std::vector<uint8_t> columns(black.size());
  // The colour is x * 7 % 16, so x = 3 gives 5. Neighbours always differ and the pattern returns
  // every 16 pixels: it shrinks through repeated sequences, not through runs of one colour.
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<uint8_t>(i % kScreenWidth * 7 % 16);
  EXPECT_LT(EncodePalettedPng(columns.data(), kScreenWidth, kScreenHeight, kStandardPalette).size(), 6000u);
}

}  // namespace
}  // namespace orb
