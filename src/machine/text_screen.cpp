/*
 * Writes text at a cursor counted from 1, into the cell array or, in graphics mode, as glyphs in
 * the picture. Strings, numbers and booleans all pass through WriteChar, which draws with
 * PutAtCursor and moves down with NewLine. The mode is looked up again at each step, so the row
 * and column limits follow it.
 */
#include "machine/text_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "machine/graphics.h"

namespace orb {

namespace {

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

// Blanks go in front: 42 in width 5 gets three. Text longer than the width is written whole.
void WritePadded(TextScreen& screen, const std::string& s, int width) {
  for (int i = static_cast<int>(s.size()); i < width; ++i) screen.WriteChar(' ');
  screen.Write(s);
}

}  // namespace

bool TextScreen::InGraphics() const {
  // Until both pointers are connected, output goes to the cells.
  return mode != nullptr && gfx != nullptr && *mode == ScreenMode::Graphics;
}

int TextScreen::Rows() const {
  return InGraphics() ? kGraphicsTextRows : kTextRows;
}

int TextScreen::Cols() const {
  return InGraphics() ? kGraphicsTextCols : cols;
}

void TextScreen::Reset(int columns) {
  cols = columns == 40 ? 40 : 80;
  for (auto& row : cells) row.fill(TextCell{});
  cursor_col = 1;
  cursor_row = 1;
  fg = 7;
  bg = 0;
}

void TextScreen::ClrScr() {
  if (InGraphics()) {
    // The picture clears to colour 0 whatever the text background is, and the cells keep their
    // contents.
    gfx->ClearDevice();
  } else {
    const TextCell blank{' ', static_cast<uint8_t>(fg & 15), static_cast<uint8_t>(bg & 15)};
    for (auto& row : cells) row.fill(blank);
  }
  cursor_col = 1;
  cursor_row = 1;
}

void TextScreen::GotoXY(int col, int row) {
  cursor_col = std::clamp(col, 1, Cols());
  cursor_row = std::clamp(row, 1, Rows());
}

void TextScreen::Write(std::string_view s) {
  for (const char ch : s) WriteChar(static_cast<unsigned char>(ch));
}

void TextScreen::WriteChar(unsigned char ch) {
  if (ch == kCarriageReturn) {
    cursor_col = 1;
    return;
  }
  if (ch == kLineFeed) {
    // A line feed alone keeps the column; only a carriage return goes back to column 1.
    NewLine();
    return;
  }
  PutAtCursor(ch);
  // Wrapping happens at once, so a character in the bottom right corner scrolls the screen
  // immediately.
  if (++cursor_col > Cols()) {
    cursor_col = 1;
    NewLine();
  }
}

void TextScreen::WriteInt(long value, int width) {
  WritePadded(*this, std::to_string(value), width);
}

void TextScreen::WriteReal(double value, int width, int decimals) {
  // The largest double has 309 digits before the point; with sign, point, 64 decimals and
  // terminator that is 376 characters, which fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 64), value);
  WritePadded(*this, buf, width);
}

void TextScreen::WriteBool(bool value) {
  Write(value ? "TRUE" : "FALSE");
}

void TextScreen::WriteLn() {
  cursor_col = 1;
  NewLine();
}

void TextScreen::EraseBack() {
  // In column 1 the cursor stays there and does not return to the row above.
  cursor_col = std::clamp(cursor_col - 1, 1, Cols());
  PutAtCursor(' ');
}

std::string TextScreen::RowText(int row) const {
  if (row < 1 || row > kTextRows) return {};
  const auto& line = cells[static_cast<size_t>(row - 1)];
  std::string s;
  const int n = std::clamp(cols, 0, static_cast<int>(line.size()));
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(line[static_cast<size_t>(i)].ch));
  const size_t end = s.find_last_not_of(' ');
  // A row of blanks finds no last character and becomes an empty string.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

void TextScreen::PutAtCursor(unsigned char ch) {
  // The cursor fields are public, so they are brought into range before they index the cells.
  cursor_col = std::clamp(cursor_col, 1, Cols());
  cursor_row = std::clamp(cursor_row, 1, Rows());
  if (InGraphics()) {
    gfx->DrawCell16(8 * (cursor_col - 1), 16 * (cursor_row - 1), ch, fg, 0);
  } else {
    cells[static_cast<size_t>(cursor_row - 1)][static_cast<size_t>(cursor_col - 1)] =
        TextCell{ch, static_cast<uint8_t>(fg & 15), static_cast<uint8_t>(bg & 15)};
  }
}

void TextScreen::NewLine() {
  if (cursor_row < Rows()) {
    ++cursor_row;
    return;
  }
  cursor_row = Rows();
  if (InGraphics()) {
    gfx->ScrollUp(16);
    return;
  }
  // Rows move up from the top down, so each is copied before it is overwritten.
  std::move(cells.begin() + 1, cells.end(), cells.begin());
  cells.back().fill(TextCell{' ', static_cast<uint8_t>(fg & 15), static_cast<uint8_t>(bg & 15)});
}

}  // namespace orb
