// The screen memory the program draws into and the backends present.
#pragma once

#include <array>
#include <cstdint>

#include "machine/graphics.h"
#include "machine/text_screen.h"

namespace orb {

struct Rgb {
  uint8_t r, g, b;
};

// The 16 standard colours.
extern const std::array<Rgb, 16> kStandardPalette;

class Screen {
 public:
  Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  ScreenMode mode = ScreenMode::Graphics;
  Graphics gfx;
  TextScreen text;

  // Graphics mode on (640 x 480, 16 colours): the library's InitGraph; the text cursor goes home.
  void InitGraph();
  // Text mode of 80 or 40 columns: clears it, cursor home, default text colours.
  void TextMode(ScreenMode m);

  // The picture as shown: 640 x 480 colour numbers and the 16-entry palette in force.
  // Text screens are drawn into it as a monitor shows them (400 lines stretched to 480).
  void Render(std::array<uint8_t, kScreenWidth * kScreenHeight>& out, std::array<Rgb, 16>& palette) const;
};

}  // namespace orb
