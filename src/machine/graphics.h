// A small 16-colour painter on a 640 x 480 picture of colour numbers, with the
// effects of a classic DOS graphics library: a viewport with clipping, drawing
// and background colours, a solid fill style, lines, rectangles, bars, filled
// polygons, pixels and 8 x 8 bitmap text at sizes 1 to 4.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orb {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct Viewport {
  int x1 = 0;
  int y1 = 0;
  int x2 = kScreenWidth - 1;
  int y2 = kScreenHeight - 1;
  bool clip = true;
};

struct PolyPoint {
  int x = 0;
  int y = 0;
};

// The library's drawing state: colours, text style and viewport.  InitGraph() sets
// these defaults.
struct DrawingState {
  int color = 15;       // drawing colour
  int bk_color = 0;     // the colour palette entry 0 shows
  int fill_color = 15;  // solid fill colour
  int text_size = 1;    // 1-4: each character is 8s x 8s pixels
  int text_font = 0;    // 0: the 8 x 8 bitmap font
  int text_direction = 0;
  Viewport viewport;
};

class Graphics : public DrawingState {
 public:
  // Colour numbers 0-15, one byte a pixel, row-major.
  std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};

  // Whole screen cleared, whole screen the viewport, default colours and text style.
  void InitGraph();
  // Clears the whole screen to colour 0.
  void ClearDevice();
  // Clears the current viewport to colour 0.
  void ClearViewPort();
  void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
  void SetColor(int c) { color = c & 15; }
  void SetBkColor(int c) { bk_color = c & 15; }
  // Solid fill in colour c.
  void SetFillStyle(int c) { fill_color = c & 15; }
  void SetTextStyle(int font, int direction, int size);

  // Coordinates below are relative to the viewport.
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Bar(int x1, int y1, int x2, int y2);
  // Interior in the fill colour (even-odd rule), outline in the drawing colour.
  void FillPoly(const PolyPoint* points, int count);
  void PutPixel(int x, int y, int c);
  void OutTextXY(int x, int y, std::string_view text);

  // Absolute screen access.
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kScreenWidth + x]; }
  // Draws one 8 x 16 character cell at absolute (x, y): glyph in fg, the rest in bg.
  void DrawCell16(int x, int y, unsigned char ch, int fg, int bg);
  // Moves the whole picture up by `rows` pixel rows, filling the bottom with colour 0.
  void ScrollUp(int rows);
};

}  // namespace orb
