// make_icon: cuts the drawn model out of a screenshot of the program and scales
// it into a square RGBA icon on a dark tile with rounded corners.
// Usage: make_icon SCREENSHOT.png SIZE ICON.png
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

constexpr int kMenuBarHeight = 21;  // rows above the scene
constexpr int kMargin = 12;         // screen pixels around the model

bool WriteRgba(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(
        png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * 4 * static_cast<size_t>(size)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon SCREENSHOT.png SIZE ICON.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::array<orb::Rgb, 16> palette{};
  if (size < 16 || size > 1024 || !orb::ReadPalettedPng(argv[1], px, w, h, palette)) {
    std::fprintf(stderr, "make_icon: cannot read the screenshot %s\n", argv[1]);
    return 1;
  }
  // The model: every pixel of the scene that is not background.
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = kMenuBarHeight; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (px[static_cast<size_t>(y * w + x)] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "make_icon: the screenshot shows no model\n");
    return 1;
  }
  const int side = std::max(right - left, bottom - top) + 1 + 2 * kMargin;
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double step = static_cast<double>(side) / size;  // screen pixels per icon pixel

  std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  const double radius = size / 8.0;  // of the tile's corners
  for (int iy = 0; iy < size; ++iy) {
    for (int ix = 0; ix < size; ++ix) {
      // The share of lit screen pixels under this icon pixel, and their mean colour.
      double lit = 0, r = 0, g = 0, b = 0, all = 0;
      const double x0 = cx - side / 2.0 + ix * step;
      const double y0 = cy - side / 2.0 + iy * step;
      for (int sy = static_cast<int>(std::floor(y0)); sy < static_cast<int>(std::ceil(y0 + step)); ++sy) {
        for (int sx = static_cast<int>(std::floor(x0)); sx < static_cast<int>(std::ceil(x0 + step)); ++sx) {
          ++all;
          if (sx < 0 || sy < kMenuBarHeight || sx >= w || sy >= h) continue;
          const uint8_t c = px[static_cast<size_t>(sy * w + sx)];
          if (c == 0) continue;
          ++lit;
          r += palette[c].r;
          g += palette[c].g;
          b += palette[c].b;
        }
      }
      // A line one screen pixel wide keeps its full brightness.
      const double strength = all > 0 ? std::min(1.0, lit / all * step) : 0.0;
      uint8_t* out =
          &rgba[(static_cast<size_t>(iy) * static_cast<size_t>(size) + static_cast<size_t>(ix)) * 4];
      const uint8_t tile = 24;
      auto mix = [&](double sum) {
        const double colour = lit > 0 ? sum / lit : 0.0;
        return static_cast<uint8_t>(std::lround(tile + (colour - tile) * strength));
      };
      out[0] = mix(r);
      out[1] = mix(g);
      out[2] = mix(b);
      // Rounded corners: outside them the tile is transparent.
      const double dx = std::max({radius - (ix + 0.5), (ix + 0.5) - (size - radius), 0.0});
      const double dy = std::max({radius - (iy + 0.5), (iy + 0.5) - (size - radius), 0.0});
      const double outside = std::hypot(dx, dy) - radius;
      out[3] = static_cast<uint8_t>(std::lround(255 * std::clamp(0.5 - outside, 0.0, 1.0)));
    }
  }
  if (!WriteRgba(argv[3], rgba, size)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
