// The text screen: 80 x 25 and 40 x 25 character modes, with a cursor, text
// colours and line-oriented output.  While the graphics mode is on, output goes
// into the picture at the text cursor in 8 x 16 cells, as the BIOS does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orb {

class Graphics;

enum class ScreenMode { Graphics, Text80, Text40 };

struct TextCell {
  unsigned char ch = ' ';
  uint8_t fg = 7;
  uint8_t bg = 0;
};

inline constexpr int kTextRows = 25;
inline constexpr int kGraphicsTextRows = 30;  // 480 / 16
inline constexpr int kGraphicsTextCols = 80;

class TextScreen {
 public:
  std::array<std::array<TextCell, 80>, kTextRows> cells{};
  int cols = 80;
  int cursor_col = 1;  // from 1
  int cursor_row = 1;  // from 1
  int fg = 7;          // text colour 0-15
  int bg = 0;          // text background 0-7

  // Connected by Screen: where graphics-mode output goes.
  Graphics* gfx = nullptr;
  const ScreenMode* mode = nullptr;

  // Clears the screen, cursor to 1,1, colours back to light grey on black.
  void Reset(int columns);
  void ClrScr();
  void GotoXY(int col, int row);
  void TextColor(int c) { fg = c & 15; }
  void TextBackground(int c) { bg = c & 7; }

  void Write(std::string_view s);
  void WriteChar(unsigned char ch);
  void WriteInt(long value, int width = 0);
  // Fixed point with `decimals` places, right-aligned in `width` (wider when needed).
  void WriteReal(double value, int width, int decimals);
  void WriteBool(bool value);
  void WriteLn();
  // Echo of Backspace: cursor one back, a blank there.
  void EraseBack();

  // The rows of the text screen as strings, trailing blanks removed.
  std::string RowText(int row) const;  // row from 1

 private:
  int Rows() const;
  int Cols() const;
  bool InGraphics() const;
  void PutAtCursor(unsigned char ch);
  void NewLine();
};

}  // namespace orb
