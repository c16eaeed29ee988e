/*
 * Saves pictures of colour numbers as paletted PNG files through libpng and reads paletted files
 * back into one byte per pixel. The public functions open and close the file and turn exceptions
 * into false, while EncodePng and DecodePng make the libpng calls in the order the library needs.
 * A libpng error jumps back into whichever of those two is running, which frees its structs and
 * returns false. Platform::WriteScreenshot renders the screen and hands it to WritePalettedPng
 * under a temporary name.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/platform.h"

namespace orb {

namespace {

constexpr int kPaletteSize = 16;
// 16384 a side, so a picture of one byte per pixel takes at most 268435456 bytes and both sides
// fit an int.
constexpr png_uint_32 kMaxSide = 1 << 14;

// libpng reports through these; errors return to the setjmp point, warnings are dropped.
void PngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The frames that call setjmp hold only trivially destructible locals, so the
// longjmp of an error skips no destructor.
bool EncodePng(std::FILE* fp, const uint8_t* pixels, int w, int h, const png_color* colors, png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in the calls below comes back here as a second return of setjmp, with 1. png and info
  // are not changed after this point, so their values still hold for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colors, kPaletteSize);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
    // The mask keeps each index inside the 16 palette entries written above: 0x1F becomes 15. The
    // caller's pixels are const, so the masked bytes go to row.
    for (int x = 0; x < w; ++x) row[x] = static_cast<png_byte>(src[x] & 15);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool DecodePng(std::FILE* fp, std::vector<uint8_t>& pixels, png_uint_32& width, png_uint_32& height,
               png_color* colors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, fp);
  png_read_info(png, info);
  int depth = 0;
  int color_type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &color_type, &interlace, nullptr, nullptr);
  // The size is checked before the buffer is allocated from it below.
  if (color_type != PNG_COLOR_TYPE_PALETTE || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Depths of 1, 2 and 4 bits are unpacked to one byte per pixel, so that a row fills exactly
  // width bytes of the buffer.
  if (depth < 8) png_set_packing(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) == PNG_INFO_PLTE) {
    for (int i = 0; i < count && i < kPaletteSize; ++i) colors[i] = plte[i];
  }
  pixels.assign(static_cast<size_t>(width) * height, 0);
  // An interlaced file takes several passes, each adding pixels to rows read before, so the whole
  // picture stays in the buffer between them.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, pixels.data() + static_cast<size_t>(y) * width, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WritePalettedPng(const std::string& path, const uint8_t* pixels, int w, int h,
                      const std::array<Rgb, 16>& palette) {
  if (pixels == nullptr || w <= 0 || h <= 0 || w > static_cast<int>(kMaxSide) ||
      h > static_cast<int>(kMaxSide)) {
    return false;
  }
  try {
    png_color colors[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
      colors[i] = png_color{palette[static_cast<size_t>(i)].r, palette[static_cast<size_t>(i)].g,
                            palette[static_cast<size_t>(i)].b};
    }
    // Allocated before the file is opened, so a failed allocation leaves no open handle.
    std::vector<png_byte> row(static_cast<size_t>(w));
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) return false;
    bool ok = EncodePng(fp, pixels, w, h, colors, row.data());
    // Buffered bytes may fail to reach the disk only at the close, so its result counts. It stands
    // first in the condition so that the file is closed even after a failed encode.
    ok = (std::fclose(fp) == 0) && ok;
    if (!ok) {
      const int reason = errno;  // kept for the caller's message
      std::remove(path.c_str());
      errno = reason;
    }
    return ok;
  } catch (...) {
    std::remove(path.c_str());
    return false;
  }
}

bool ReadPalettedPng(const std::string& path, std::vector<uint8_t>& pixels, int& w, int& h,
                     std::array<Rgb, 16>& palette) {
  try {
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "rb"));
    if (!fp) return false;
    png_color colors[kPaletteSize] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // On failure w, h and palette keep their old values, but pixels may already be overwritten.
    if (!DecodePng(fp.get(), pixels, width, height, colors)) return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    for (int i = 0; i < kPaletteSize; ++i)
      palette[static_cast<size_t>(i)] = Rgb{colors[i].red, colors[i].green, colors[i].blue};
    return true;
  } catch (...) {
    return false;
  }
}

bool Platform::WriteScreenshot(const std::string& path) const {
  try {
    auto picture = std::make_unique<std::array<uint8_t, kScreenWidth * kScreenHeight>>();
    std::array<Rgb, 16> palette{};
    screen.Render(*picture, palette);
    // A failed write leaves an older file at path as it was, because only a complete picture is
    // renamed to it. WritePalettedPng removes its own partial file; a failed rename is cleaned up
    // here.
    const std::string tmp = path + ".tmp";
    if (!WritePalettedPng(tmp, picture->data(), kScreenWidth, kScreenHeight, palette)) return false;
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::remove(tmp.c_str());
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orb
