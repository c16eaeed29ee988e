/*
 * Checks the text writer on its own, where output lands in character cells, and then inside a
 * Screen, where the same calls paint glyphs into the graphics picture. The last tests cover mode
 * changes and the rendering of text cells to the full screen size. Cursor positions and RowText
 * count from 1, while the cells array counts from 0, so column 5 of row 3 is cells[2][4]. Screens
 * and render buffers are made on the heap because they hold whole pictures.
 */
#include "machine/text_screen.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "machine/font.h"
#include "machine/screen.h"

namespace orb {
namespace {

// A TextScreen that belongs to no Screen; after Reset its output goes to the cells.
TextScreen NewText(int columns) {
  TextScreen t;
  t.Reset(columns);
  return t;
}

void ExpectCursor(const TextScreen& t, int col, int row) {
  EXPECT_EQ(t.cursor_col, col);
  EXPECT_EQ(t.cursor_row, row);
}

TEST(TextScreen, ResetBlanksTheScreenAndRestoresTheDefaults) {
  TextScreen t = NewText(80);
  t.TextColor(14);
  t.TextBackground(3);
  t.GotoXY(10, 10);
  t.Write("hello");
  // Resets to another width after every default has been disturbed. Cells[9][12] is row 10, column
  // 13, which held an "l" of "hello" in colour 14 on 3.
  t.Reset(40);
  EXPECT_EQ(t.cols, 40);
  ExpectCursor(t, 1, 1);
  EXPECT_EQ(t.fg, 7);
  EXPECT_EQ(t.bg, 0);
  EXPECT_EQ(t.RowText(10), "");
  EXPECT_EQ(t.cells[9][12].bg, 0);
  EXPECT_EQ(t.cells[9][12].fg, 7);
}

TEST(TextScreen, WritesWithTheCurrentColours) {
  TextScreen t = NewText(80);
  t.TextColor(14);
  t.TextBackground(9);  // backgrounds are 0-7
  t.GotoXY(5, 3);
  t.Write("x");
  EXPECT_EQ(t.cells[2][4].ch, 'x');
  EXPECT_EQ(t.cells[2][4].fg, 14);
  // Background 9 comes out as 1, which is 9 less 8.
  EXPECT_EQ(t.cells[2][4].bg, 1);
  // RowText keeps leading blanks and drops trailing ones.
  EXPECT_EQ(t.RowText(3), "    x");
  ExpectCursor(t, 6, 3);
}

TEST(TextScreen, WrapsPastTheLastColumn) {
  for (int columns : {80, 40}) {
    TextScreen t = NewText(columns);
    // Starting one column before the last, "a" and "b" fill the row and "c" wraps to column 1 of
    // the next, leaving the cursor in column 2.
    t.GotoXY(columns - 1, 3);
    t.Write("abc");
    EXPECT_EQ(t.RowText(3), std::string(static_cast<size_t>(columns - 2), ' ') + "ab");
    EXPECT_EQ(t.RowText(4), "c");
    ExpectCursor(t, 2, 4);
  }
}

TEST(TextScreen, ScrollsPastTheLastRow) {
  TextScreen t = NewText(80);
  // The row texts stop short of the right edge, so filling row 25 does not scroll yet; the WriteLn
  // below does.
  for (int r = 1; r <= kTextRows; ++r) {
    t.GotoXY(1, r);
    t.Write("row" + std::to_string(r));
  }
  t.TextBackground(2);
  t.WriteLn();
  EXPECT_EQ(t.RowText(1), "row2");
  EXPECT_EQ(t.RowText(24), "row25");
  EXPECT_EQ(t.RowText(25), "");
  // The row that scrolls in takes the current background over its full width, checked at both
  // ends.
  EXPECT_EQ(t.cells[24][0].bg, 2);
  EXPECT_EQ(t.cells[24][79].bg, 2);
  ExpectCursor(t, 1, 25);

  t.GotoXY(80, 25);
  t.Write("Z");  // the bottom-right cell scrolls at once
  // Row 25 was blank before the "Z", so it moves up as 79 blanks and the "Z", pushing "row25" to
  // row 23.
  EXPECT_EQ(t.RowText(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(t.RowText(23), "row25");
  ExpectCursor(t, 1, 25);
}

TEST(TextScreen, CarriageReturnAndLineFeed) {
  TextScreen t = NewText(80);
  // A bare line feed keeps the column: after "cd" the cursor is in column 3, so "ef" lands in
  // columns 3 and 4. The carriage return erases nothing, and "g" in column 1 gives "g ef".
  t.Write("ab\r\ncd\nef\rg");
  EXPECT_EQ(t.RowText(1), "ab");
  EXPECT_EQ(t.RowText(2), "cd");
  EXPECT_EQ(t.RowText(3), "g ef");
  ExpectCursor(t, 2, 3);
}

TEST(TextScreen, GotoXYClampsIntoTheScreen) {
  TextScreen t = NewText(40);
  // Each coordinate is clamped by itself, the column to this screen's 40 and the row to 25.
  t.GotoXY(0, 99);
  ExpectCursor(t, 1, 25);
  t.GotoXY(55, -3);
  ExpectCursor(t, 40, 1);
}

TEST(TextScreen, ClrScrUsesTheCurrentBackground) {
  TextScreen t = NewText(80);
  t.Write("text");
  t.TextBackground(4);
  t.GotoXY(7, 7);
  t.ClrScr();
  EXPECT_EQ(t.RowText(1), "");
  // Unlike Reset, clearing keeps the chosen background and spreads it from the first cell to the
  // last.
  EXPECT_EQ(t.cells[0][0].bg, 4);
  EXPECT_EQ(t.cells[24][79].bg, 4);
  ExpectCursor(t, 1, 1);
}

TEST(TextScreen, EraseBackBlanksThePreviousCell) {
  TextScreen t = NewText(80);
  t.Write("abc");
  t.EraseBack();
  EXPECT_EQ(t.RowText(1), "ab");
  ExpectCursor(t, 3, 1);
  t.GotoXY(1, 2);
  t.Write("q");
  t.GotoXY(1, 2);
  // In column 1 there is no cell to step back to: the cell under the cursor is blanked, and the
  // cursor does not move up a row.
  t.EraseBack();
  EXPECT_EQ(t.RowText(2), "");
  ExpectCursor(t, 1, 2);
}

TEST(TextScreen, WriteIntRightAlignsInTheWidth) {
  const struct {
    long value;
    int width;
    const char* text;
  } cases[] = {{42, 5, "   42"}, {-7, 0, "-7"}, {-7, 4, "  -7"}, {12345, 2, "12345"}, {0, 1, "0"}};
  for (const auto& c : cases) {
    TextScreen t = NewText(80);
    t.WriteInt(c.value, c.width);
    EXPECT_EQ(t.RowText(1), c.text) << c.value << ":" << c.width;
    EXPECT_EQ(t.cursor_col, 1 + static_cast<int>(std::string(c.text).size()));
  }
}

TEST(TextScreen, WriteRealIsFixedPoint) {
  const struct {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {{3.14159, 6, 3, " 3.142"}, {-0.5, 6, 3, "-0.500"}, {123.456, 3, 2, "123.46"},
               {1.0, 5, 0, "    1"},      {2.5, 0, 1, "2.5"},     {-12.0625, 9, 4, " -12.0625"}};
  for (const auto& c : cases) {
    TextScreen t = NewText(80);
    t.WriteReal(c.value, c.width, c.decimals);
    EXPECT_EQ(t.RowText(1), c.text) << c.value << ":" << c.width << ":" << c.decimals;
    EXPECT_EQ(t.cursor_col, 1 + static_cast<int>(std::string(c.text).size()));
  }
}

TEST(TextScreen, WriteBool) {
  TextScreen t = NewText(80);
  t.WriteBool(true);
  t.Write(" ");
  t.WriteBool(false);
  EXPECT_EQ(t.RowText(1), "TRUE FALSE");
}

// Checks the 8 x 16 cell at pixel (x, y) holds ch in fg on 0.
void ExpectCell(const Graphics& g, int x, int y, unsigned char ch, int fg) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      // The top bit of a font row is the leftmost pixel: c = 0 tests 0x80 and c = 7 tests 0x01.
      const bool bit = kFont8x16[ch][r] & (0x80 >> c);
      // A fatal assertion returns from this helper at the first wrong pixel, but the calling test
      // goes on.
      ASSERT_EQ(g.At(x + c, y + r), bit ? fg : 0) << "cell " << x << "," << y << " pixel " << c << "," << r;
    }
  }
}

// Counts over the whole picture, so equality with GlyphBits shows that nothing was lit outside the
// expected cells.
int LitPixels(const Graphics& g) {
  int n = 0;
  for (uint8_t p : g.pixels) n += p != 0;
  return n;
}

int GlyphBits(unsigned char ch) {
  int n = 0;
  for (uint8_t row : kFont8x16[ch]) n += std::popcount(static_cast<unsigned>(row));
  return n;
}

TEST(TextScreenGraphics, WritesCellsAtTheCursorIntoThePicture) {
  auto s = std::make_unique<Screen>();
  TextScreen& t = s->text;
  t.GotoXY(3, 2);
  t.TextColor(14);
  t.TextBackground(1);  // the teletype ignores it
  t.Write("A");
  // Column 3, row 2 starts at pixel ((3 - 1) * 8, (2 - 1) * 16) = (16, 16).
  ExpectCell(s->gfx, 16, 16, 'A', 14);
  EXPECT_EQ(LitPixels(s->gfx), GlyphBits('A'));
  EXPECT_EQ(t.RowText(2), "");  // the text cells are untouched
  ExpectCursor(t, 4, 2);

  t.GotoXY(80, 30);
  ExpectCursor(t, 80, 30);
  t.Write("B");  // last cell: the picture scrolls by one text row
  // The "B" was painted at y = 29 * 16 = 464 and scrolled up 16 to 448; the "A" went from 16 to 0.
  ExpectCell(s->gfx, 632, 448, 'B', 14);
  ExpectCell(s->gfx, 16, 0, 'A', 14);
  ExpectCursor(t, 1, 30);
  EXPECT_EQ(LitPixels(s->gfx), GlyphBits('A') + GlyphBits('B'));

  // The cursor is in column 1 of the empty last row, so the "B" one row above must survive. The
  // WriteLn then scrolls it from 448 to 432.
  t.EraseBack();
  ExpectCursor(t, 1, 30);
  t.WriteLn();
  ExpectCell(s->gfx, 632, 432, 'B', 14);

  t.ClrScr();
  EXPECT_EQ(LitPixels(s->gfx), 0);
  ExpectCursor(t, 1, 1);
}

TEST(ScreenModes, InitGraphHomesTheCursorAndKeepsTheColours) {
  auto s = std::make_unique<Screen>();
  s->TextMode(ScreenMode::Text40);
  EXPECT_EQ(s->text.cols, 40);
  s->text.TextColor(3);
  s->text.GotoXY(5, 5);
  // Set while a text mode is active, so the final check shows that InitGraph clears the picture.
  s->gfx.PutPixel(1, 1, 4);
  s->InitGraph();
  EXPECT_EQ(s->mode, ScreenMode::Graphics);
  ExpectCursor(s->text, 1, 1);
  EXPECT_EQ(s->text.fg, 3);
  EXPECT_EQ(s->gfx.At(1, 1), 0);
}

TEST(ScreenRender, TextModesStretchRowsAndDouble40Columns) {
  for (ScreenMode m : {ScreenMode::Text80, ScreenMode::Text40}) {
    auto s = std::make_unique<Screen>();
    s->TextMode(m);
    s->text.TextColor(14);
    s->text.TextBackground(1);
    s->text.GotoXY(2, 13);
    s->text.Write("A");
    // One byte per pixel makes this buffer too large to put on the stack lightly.
    auto out = std::make_unique<std::array<uint8_t, kScreenWidth * kScreenHeight>>();
    std::array<Rgb, 16> palette{};
    s->gfx.SetBkColor(4);  // not used by text modes
    s->Render(*out, palette);
    EXPECT_EQ(palette[0].b, kStandardPalette[0].b);
    EXPECT_EQ(palette[0].r, kStandardPalette[0].r);

    const int cell_w = m == ScreenMode::Text40 ? 16 : 8;
    for (int y = 0; y < kScreenHeight; ++y) {
      // Six screen lines show five source lines, the first of them twice: y = 0 and 1 both give 0,
      // and y = 5 gives 4.
      const int source = y * 400 / 480;  // 400 scan lines shown on 480
      for (int x = 0; x < kScreenWidth; ++x) {
        uint8_t want = 0;  // default cells: light grey blanks on black
        // Zero-based row 12 and column 1 are the cell written at (2, 13).
        if (source / 16 == 12 && x / cell_w == 1) {
          // With 40 columns each font bit is two pixels wide: x = 16 and 17 give bit 0, and x = 31
          // gives bit 7.
          const int bit = (x - cell_w) * 8 / cell_w;
          want = (kFont8x16[static_cast<unsigned char>('A')][source % 16] & (0x80 >> bit)) ? 14 : 1;
        }
        ASSERT_EQ((*out)[static_cast<size_t>(y) * kScreenWidth + x], want)
            << (m == ScreenMode::Text40 ? "40" : "80") << " columns at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace orb
