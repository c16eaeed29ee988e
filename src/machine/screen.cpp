/*
 * Owns the picture, the text cells and the mode that selects between them, and turns the selected
 * one into a full image with its palette. The text screen holds pointers to the painter and the
 * mode, so its output follows a mode change without being told. Render changes none of this state
 * and builds the image afresh on each call.
 */
#include "machine/screen.h"

#include "machine/font.h"

namespace orb {

const std::array<Rgb, 16> kStandardPalette = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
}};

namespace {
constexpr int kTextScanLines = 400;  // a text screen is 25 rows of 16 lines
}

Screen::Screen() {
  // These point into this same object, so a copied Screen would still draw into the old one;
  // copying is deleted for that reason.
  text.gfx = &gfx;
  text.mode = &mode;
  mode = ScreenMode::Graphics;
  gfx.InitGraph();
  text.Reset(80);
}

void Screen::InitGraph() {
  mode = ScreenMode::Graphics;
  gfx.InitGraph();
  text.cursor_col = 1;
  text.cursor_row = 1;
}

void Screen::TextMode(ScreenMode m) {
  mode = m;
  text.Reset(m == ScreenMode::Text40 ? 40 : 80);
}

void Screen::Render(std::array<uint8_t, kScreenWidth * kScreenHeight>& out,
                    std::array<Rgb, 16>& palette) const {
  palette = kStandardPalette;
  if (mode == ScreenMode::Graphics) {
    out = gfx.pixels;
    // Pixels keep the number 0; only the colour shown for it changes.
    palette[0] = kStandardPalette[static_cast<size_t>(gfx.bk_color & 15)];
    return;
  }
  const bool wide = mode == ScreenMode::Text40;
  const int columns = wide ? 40 : 80;
  const int cell_width = wide ? 16 : 8;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int source = y * kTextScanLines / kScreenHeight;
    const int row = source / 16;
    const int line = source % 16;
    uint8_t* dst = out.data() + static_cast<size_t>(y) * kScreenWidth;
    for (int c = 0; c < columns; ++c) {
      const TextCell& cell = text.cells[static_cast<size_t>(row)][static_cast<size_t>(c)];
      const uint8_t bits = kFont8x16[cell.ch][line];
      const uint8_t f = static_cast<uint8_t>(cell.fg & 15);
      const uint8_t b = static_cast<uint8_t>(cell.bg & 15);
      for (int px = 0; px < cell_width; ++px) {
        // In 40 columns each font pixel is drawn twice, so 40 cells of 16 fill the same 640 pixels
        // as 80 of 8.
        const int bit = wide ? px / 2 : px;
        *dst++ = (bits & (0x80 >> bit)) ? f : b;
      }
    }
  }
}

}  // namespace orb
